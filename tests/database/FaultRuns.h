// What the fault tests of the database layer share: a writer run in a
// child process with a full disk at its n-th write, the recovery and check
// the next writer makes, and the rule that judges every fault by one
// deciding write.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "records/DatabaseLayout.h"
#include "tests/safety/Fixture.h"
#include "tests/support/FaultFiles.h"

namespace database_faults {

using Stored = std::vector<std::pair<std::int32_t, safety::Bytes>>;

// What a writer's run in a child tells: the writes it made, in order, and
// whether it ended through the fatal report or was refused.
struct ChildRun {
  std::vector<test_support::FaultFiles::WriteSeen> Writes;
  bool Fatal = false;
  bool Refused = false;
};

// What a change run in a child gives: "" when made, "refused" when the
// layer refused it, anything else a fault of the test's own set-up.
using ChangeRun = std::function<std::string(const std::function<void()>& armFaults)>;

// Runs `change` in a child over the data set in the current directory,
// after the writer's start-up recovery. Once `change` calls `armFaults`, the
// `failAt`-th write from then on fails as on a full disk (0: none fails), and
// writes are counted from there. The child ends without the clean finish, so
// the start-up marker stays for the next writer's recovery.
ChildRun RunWithFullDiskAt(const records::DatabaseLayout& layout, int failAt, const ChangeRun& change);

// The recovery the next writer runs, then the checker (which must pass):
// the records in use afterwards.
Stored RecoverAndCheck(const records::DatabaseLayout& layout);

// Copies every file of directory `from` into directory `to`.
void CopyFiles(const std::string& from, const std::string& to);

// For each write of a dry run (`writes` of them), a run with that write
// failing must leave the records exactly `before` when it comes at or
// before write `deciding`, exactly `after` when it comes later.
// `runFailingAt(n)` runs the fault case in a fresh copy of the start and
// gives the records the recovery leaves.
void ExpectBeforeOrAfterAtEachWrite(std::size_t writes, int deciding, const Stored& before, const Stored& after,
                                    const std::function<Stored(int failAt)>& runFailingAt,
                                    const std::function<std::string(int)>& describe = {});

}  // namespace database_faults
