/*
 * Owns the single program state, created on first use, and reads record counts, giving 0 for a
 * data file that is not open.
 */
#include "printout/ProgramState.h"

#include "platform/Files.h"

namespace printout {
namespace {
ProgramState* g_state = nullptr;
}

ProgramState& State() {
  if (g_state == nullptr) g_state = new ProgramState();
  return *g_state;
}

// Any reference taken from State() earlier dangles after this.
void ResetProgramState() {
  delete g_state;
  g_state = new ProgramState();
}

std::int32_t RecordsInUse(const Database& database) {
  if (!database.DataOpen) return 0;
  return keyed::UsedRecordCount(database.Data);
}

std::int32_t SlotCount(const Database& database) {
  if (!database.DataOpen) return 0;
  return keyed::FileRecordCount(database.Data);
}

}  // namespace printout
