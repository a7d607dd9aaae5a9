/*
 * Keeps one heap-allocated state; a reset deletes it, so references from earlier State() calls
 * dangle.
 */
#include "reports/ProgramState.h"


namespace reports {
namespace {
ProgramState* g_state = nullptr;
}

ProgramState& State() {
  if (g_state == nullptr) g_state = new ProgramState();
  return *g_state;
}

void ResetProgramState() {
  delete g_state;
  g_state = new ProgramState();
}

}  // namespace reports
