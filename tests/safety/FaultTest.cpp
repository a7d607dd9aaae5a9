// A full disk or an I/O error at each write and each sync of a writer that
// works through the kit: the writer ends through the kit's fatal error
// report, and after the restart's recovery the four files pass every check
// and hold the records of every completed operation.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/Backend.h"
#include "platform/Files.h"
#include "platform/MemoryBackend.h"
#include "repair/DatabaseCheck.h"
#include "tests/safety/ChildLines.h"
#include "tests/support/FaultFiles.h"
#include "tests/safety/Fixture.h"
#include "tests/safety/Model.h"
#include "tests/safety/Workload.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

struct Outcome {
  std::vector<std::string> Lines;
  bool Fatal = false;   // ended through the fatal report
  int Operations = 0;   // writes (or syncs) the run made in all
};

// Runs the writer in a child process with one write or sync failing.
Outcome RunWithFault(const safety::WorkloadOptions& options, bool sync, int at, int code) {
  Outcome outcome;
  outcome.Lines = safety::RunInChild([&](const safety::LineSender& send) {
    platform::MemoryBackend backend;
    backend.PushKeys("\r");  // the key the fatal report waits for
    platform::UseBackend(&backend);
    test_support::FaultFiles faults;
    if (at > 0 && sync) faults.FailSync(at, code);
    if (at > 0 && !sync) faults.FailWrite(at, code);
    const platform::ScopedFileSystem installed(faults);
    try {
      safety::RunWorkload(options, send);
    } catch (const platform::Halted&) {
      send("H");
    } catch (...) {
      send("other exception");
    }
    send("W " + std::to_string(sync ? faults.Syncs() : faults.Writes()));
  });
  for (const std::string& line : outcome.Lines) {
    if (line == "H") outcome.Fatal = true;
    if (line.rfind("W ", 0) == 0) outcome.Operations = std::stoi(line.substr(2));
  }
  return outcome;
}

TEST(Faults, FullDiskAndIoErrorAtEachWriteAndSync) {
  const records::DatabaseLayout& layout = records::SoftwareLayout();
  test_support::CurrentTempDir base;
  ASSERT_EQ(safety::RunWorkload({&layout, 5, 120, "B"}, [](const std::string&) {}), 0);
  const safety::RecordSet baseRecords = safety::StoredRecords(layout);
  const safety::WorkloadOptions options{&layout, 6, 20, "F"};
  int points = 0, fatal = 0, repairs = 0;
  for (bool sync : {false, true}) {
    Outcome dry;
    {
      test_support::CurrentTempDir dir;
      for (const auto& e : std::filesystem::directory_iterator(base.Path())) {
        std::filesystem::copy_file(e.path(), dir.Path() + "/" + e.path().filename().string());
      }
      dry = RunWithFault(options, sync, 0, 0);
      ASSERT_FALSE(dry.Fatal);
    }
    for (int at = 1; at <= dry.Operations; ++at) {
      for (int code : {platform::dos::kDiskWrite, platform::dos::kAccessDenied}) {
        SCOPED_TRACE(std::string(sync ? "sync " : "write ") + std::to_string(at) + " fails with " +
                     std::to_string(code));
        test_support::CurrentTempDir dir;
        for (const auto& e : std::filesystem::directory_iterator(base.Path())) {
          std::filesystem::copy_file(e.path(), dir.Path() + "/" + e.path().filename().string());
        }
        Outcome run = RunWithFault(options, sync, at, code);
        ++points;
        safety::Model model(baseRecords);
        for (const std::string& line : run.Lines) model.Apply(line);
        fatal += run.Fatal;
        if (run.Fatal) {
          EXPECT_TRUE(test_support::FileExists("KEYFILE.ERR"));
        }
        std::vector<std::string> restart;
        ASSERT_EQ(safety::RunWorkload({&layout, 1, 0, "Z"},
                                      [&](const std::string& l) { restart.push_back(l); }),
                  0);
        for (const std::string& l : restart) repairs += l.rfind("N ", 0) == 0;
        repair::DatabaseCheck check = repair::CheckDatabase(layout);
        ASSERT_TRUE(check.Clean()) << check.Problems().front();
        safety::RecordSet stored = safety::StoredRecords(layout);
        EXPECT_TRUE(stored == model.Completed() || stored == model.WithInFlight())
            << safety::Difference(model.Completed(), stored);
      }
    }
  }
  std::printf("fault points %d, ended through the fatal report %d, repairs at restart %d\n", points,
              fatal, repairs);
  EXPECT_GT(fatal, 0);
}

}  // namespace
