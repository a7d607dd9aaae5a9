/*
 * Runs a database change in a child process with a chosen write failing, then judges what recovery
 * makes of the files. The child has no shared memory to answer through, so it sends its outcome
 * and write log as text lines, which the parent parses into a ChildRun. A dry run supplies the
 * number of writes, and the caller then repeats the change once per write, recovering each time
 * and comparing the records with the state before or after.
 */
#include "tests/database/FaultRuns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "keyed/Keyed.h"
#include "platform/Backend.h"
#include "platform/Files.h"
#include "platform/MemoryBackend.h"
#include "repair/DatabaseCheck.h"
#include "repair/Recovery.h"
#include "tests/safety/ChildLines.h"

namespace database_faults {

ChildRun RunWithFullDiskAt(const records::DatabaseLayout& layout, int failAt, const ChangeRun& change) {
  const std::vector<std::string> lines = safety::RunInChild([&](const safety::LineSender& send) {
    platform::MemoryBackend backend;
    backend.PushKeys("\r");  // the key the fatal report waits for
    platform::UseBackend(&backend);
    test_support::FaultFiles faults;
    const platform::ScopedFileSystem installed(faults);
    keyed::InitKit();
    std::vector<std::string> notices;
    if (!repair::PrepareForWriting(layout, &notices).Ready()) return send("not ready");
    std::size_t first = 0;
    // Remembers how long the log already is, so that start-up writes are left out. With 10 writes
    // logged before arming, the first one reported is the eleventh.
    const auto arm = [&] {
      first = faults.WriteLog().size();
      if (failAt > 0) faults.FailWrite(failAt, platform::dos::kDiskWrite);
    };
    // The fatal report surfaces as Halted. Catching it here lets the child go on to send its write
    // log, including for runs that ended early.
    try {
      const std::string outcome = change(arm);
      if (!outcome.empty()) send(outcome);
    } catch (const platform::Halted&) {
      send("halted");
    }
    const auto& log = faults.WriteLog();
    for (std::size_t i = first; i < log.size(); ++i) {
      send("W " + log[i].Name + " " + std::to_string(log[i].Offset) + " " + std::to_string(log[i].Bytes));
    }
  });
  ChildRun run;
  for (const std::string& line : lines) {
    if (line == "halted") {
      run.Fatal = true;
    } else if (line == "refused") {
      run.Refused = true;
    } else if (line.rfind("W ", 0) == 0) {
      // Room for 63 characters and the terminating null, matching the width in the format. The
      // name must hold no blanks, because %s stops at one.
      char name[64];
      unsigned long long offset = 0;
      std::size_t bytes = 0;
      EXPECT_EQ(std::sscanf(line.c_str(), "W %63s %llu %zu", name, &offset, &bytes), 3) << line;
      run.Writes.push_back({name, offset, bytes});
    } else {
      // Lines such as "not ready" or "not opened" land here and fail the test, so a broken set-up
      // cannot pass for a result.
      ADD_FAILURE() << line;
    }
  }
  return run;
}

Stored RecoverAndCheck(const records::DatabaseLayout& layout) {
  keyed::InitKit();
  std::vector<std::string> notices;
  EXPECT_TRUE(repair::PrepareForWriting(layout, &notices).Ready());
  repair::FinishWriting(layout);
  const repair::DatabaseCheck check = repair::CheckDatabase(layout);
  // The message is evaluated only when the expectation fails, so front() is not called on the
  // empty list of a clean check.
  EXPECT_TRUE(check.Clean()) << check.Problems().front();
  EXPECT_EQ(safety::IndexKeyProblems(layout), std::vector<std::string>{});
  return safety::RecordsInUse(layout);
}

// Expects a flat directory and a target without files of the same names; copy_file throws
// otherwise.
void CopyFiles(const std::string& from, const std::string& to) {
  for (const auto& e : std::filesystem::directory_iterator(from)) {
    std::filesystem::copy_file(e.path(), to + "/" + e.path().filename().string());
  }
}

void ExpectBeforeOrAfterAtEachWrite(std::size_t writes, int deciding, const Stored& before, const Stored& after,
                                    const std::function<Stored(int failAt)>& runFailingAt,
                                    const std::function<std::string(int)>& describe) {
  for (int at = 1; at <= static_cast<int>(writes); ++at) {
    SCOPED_TRACE("write " + std::to_string(at) + " of " + std::to_string(writes) + " fails" +
                 (describe ? " (" + describe(at) + ")" : "") + "; the deciding write is " +
                 std::to_string(deciding));
    const Stored stored = runFailingAt(at);
    // The deciding write itself counts as before, since its failure keeps the change out of the
    // slot. With 5 writes and deciding 3, faults at 1 to 3 must give before, and 4 and 5 after.
    if (at <= deciding) {
      EXPECT_EQ(stored, before);
    } else {
      EXPECT_EQ(stored, after);
    }
  }
}

}  // namespace database_faults
