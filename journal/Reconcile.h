// The recovery's side of keeping the journal and the records in step (the
// writer's side is Appender.h). Called by the start-up recovery after an
// unclean end, once the data file has been brought back into step.
//
// Only the last writer's entries can be ahead of the data file: an earlier
// writer ended cleanly (its files committed) or was recovered already. So
// the entries at the journal's end written by the same program, process
// and host are checked, each record's entries from the newest back:
//   - the record holds what the newest entry made of it: every one of its
//     entries happened;
//   - it holds what that entry found: the change did not reach the data
//     file; an "unmade" entry naming it is appended, and the entry before
//     it is checked the same way;
//   - it holds neither: it is compared with what all of its made entries
//     say, below.
// Then every record the journal names must be what its made entries make
// of it, and every slot made since journaling began must be named: a power
// loss can put part of a record's last write on the disk while its entry,
// written but not yet committed, is lost (the entries are committed with
// each flush, not with each change, which would cost a disk commit per
// change). Such a record gets a "found" (or "found-deleted") entry with
// what it holds.
// A line cut short at the end is cut off first. Nothing is ever removed
// from or rewritten in the journal: it only grows by these entries.
#pragma once

#include <string>
#include <vector>

#include "records/DatabaseLayout.h"

namespace journal {

struct Reconciled {
  int Code = 0;      // 0, or the file service's code of a failure
  int Unmade = 0;    // entries marked as not done
  int Found = 0;     // records found other than the entries say
};

// Reconciles `layout`'s journal with its data file, when the journal is there.
Reconciled Reconcile(const records::DatabaseLayout& layout);

// The notice for the error line ("" when nothing was marked).
std::string DescribeReconciled(const records::DatabaseLayout& layout, const Reconciled& result);

}  // namespace journal
