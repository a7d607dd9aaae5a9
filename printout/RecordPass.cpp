#include "printout/RecordPass.h"

#include <cstring>

namespace printout {

void RecordPass(Database& database, const ProgressTexts& progress, void* buffer,
                const std::function<void()>& action) {
  std::int32_t slots = SlotCount(database);
  // The shown count is the slot number itself, kept in 32 bits so that it
  // never wraps on a large file.
  std::int32_t counter = 0;
  for (std::int32_t slot = 1; slot < slots; ++slot) {
    ++counter;
    UpdateProgress(progress, counter);
    keyed::GetRec(database.Data, slot, buffer);
    std::int32_t marker;
    std::memcpy(&marker, buffer, sizeof marker);
    if (marker != 0) continue;
    action();
  }
}

}  // namespace printout
