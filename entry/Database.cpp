#include "entry/Database.h"

#include "database/Database.h"
#include "entry/ProgramState.h"
#include "toolkit/Utilities.h"

namespace entry {

void OpenDatabase() {
  const database::Opened opened = State().Db.OpenOrMake();
  switch (opened.Outcome) {
    case database::OpenOutcome::kOpened:
    case database::OpenOutcome::kMade:
      return;
    case database::OpenOutcome::kDataUnreadable:
      toolkit::FatalExit(opened.File + " exists but cannot be opened: nothing was changed");
    case database::OpenOutcome::kIndexMissing:
      // The start-up recovery has just rebuilt every missing index, so this
      // one was removed in the meantime: stop rather than guess.
      toolkit::FatalExit(opened.File + " is missing: nothing was changed");
  }
}

void CloseDatabase() { State().Db.Close(); }

}  // namespace entry
