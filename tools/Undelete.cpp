/*
 * Brings one deleted record back and turns the outcome into a message. The data file is opened
 * first, the indexes only for a slot within it, and the database layer then does the work. The
 * files are closed before the outcome is worded.
 */
#include "tools/Undelete.h"

#include "database/Database.h"
#include "keyed/Keyed.h"
#include "platform/Cp437Text.h"

namespace tools {

bool Undelete(const records::DatabaseLayout& db, std::int32_t slot, std::string& error) {
  keyed::SetReadOnly(false);
  database::Database files(db);
  if (!files.OpenData()) {
    error = "there is no " + db.Title + " here";
    return false;
  }
  // The indexes are needed only once the slot is known to be a deleted one.
  const bool slotInFile = slot >= 1 && slot < keyed::FileRecordCount(files.Data());
  for (std::size_t i = 0; slotInFile && i < 3; ++i) files.OpenIndex(i);
  const database::Undeleted done = files.Undelete(slot);
  files.Close();
  const std::string at = "slot " + std::to_string(slot);
  switch (done.Outcome) {
    case database::UndeleteOutcome::kDone:
      return true;
    case database::UndeleteOutcome::kNoSuchSlot:
      error = "the " + db.Title + " has no " + at;
      break;
    case database::UndeleteOutcome::kNotDeleted:
      error = at + " holds a record in use: it is not deleted, or a new record has reused it";
      break;
    case database::UndeleteOutcome::kRecordGone:
      error = at + " no longer holds the deleted record";
      break;
    case database::UndeleteOutcome::kCodeTaken:
      error = "a record in use has the code " + platform::Cp437ToUtf8(done.Code) + " (slot " +
              std::to_string(done.Holder) + ")";
      break;
    case database::UndeleteOutcome::kIndexRefused:
      error = done.File + " does not agree with the record in " + at + ": nothing changed";
      break;
  }
  // Reached by the failures above with error set; success returns earlier and leaves error as the
  // caller passed it.
  return false;
}

}  // namespace tools
