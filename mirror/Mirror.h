// One sync of a data set into the tables of MirrorTables.h, in one
// transaction: the records in use of each database (read as printout reads
// them) are compared by their fingerprints with the site's rows, those that
// differ are copied into a staging table, and the site's rows are brought to
// match them: added, changed, removed. A site's first rows are copied
// straight into the table. A sync that fails or is interrupted anywhere
// leaves the server as it was; one that finds nothing to change writes
// nothing. Syncs into one database take turns.
#pragma once

#include <chrono>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "mirror/MirrorTables.h"
#include "mirror/PgSession.h"

namespace mirror {

struct SyncRequest {
  std::string Site;       // the site's name, UTF-8
  bool SiteGiven = false;  // named on purpose: may take the name over from another data set
  std::string DataSet;    // what identifies this data set: host name and absolute path
  bool DryRun = false;    // work it all out, then undo it
  std::chrono::seconds Wait{600};  // how long to wait for another sync into the same database
};

struct RowChange {
  char What;         // '+' added, '~' changed, '-' removed
  std::string Code;  // the record's code (UTF-8)
};

struct TableChanges {
  const MirrorTable* Table = nullptr;
  bool Present = false;  // the database's data file is here (else its rows stay as they are)
  long Records = 0;      // records in use mirrored
  long Added = 0, Changed = 0, Removed = 0;
  long Fingerprinted = 0;       // unchanged rows that got the fingerprint they lacked
  std::vector<RowChange> Rows;  // each change, on a dry run only
  long Total() const { return Added + Changed + Removed; }
};

struct SyncOutcome {
  std::vector<TableChanges> Tables;
  bool NewSite = false;        // the site was not on the server before
  std::string PreviousDataSet;  // when the site was taken over from another data set
  long HistoryEntries = -1;     // journal entries sent (HistoryMirror.h); -1: no journal here
  bool Changed() const;
  // Something was written: a change, or fingerprints alone.
  bool Wrote() const;
};

// The site name is used on the server by another data set, and not given on
// purpose.
class SiteConflict : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Another sync into the same database has held its turn longer than the
// request's Wait.
class SyncBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// After this long waiting for its turn a sync says so on `notices`.
constexpr std::chrono::seconds kWaitNotice{3};

// Syncs the data set of the current directory. Throws PgError, SchemaConflict,
// SiteConflict and SyncBusy; whatever is thrown, the transaction is not
// committed.
// Records that repeat a code already seen are told on `notices` and left out.
SyncOutcome Sync(PgSession& session, const SyncRequest& request, std::ostream& notices);

}  // namespace mirror
