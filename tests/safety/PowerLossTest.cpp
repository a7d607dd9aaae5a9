// A power loss at each sync of a writer that adds, updates and deletes
// through the kit: after the restart's recovery the four files are in step
// and every change made before the data file's last flush is there. The
// writer's marker goes through the same file service: the restart sees an
// unclean end exactly when the marker had reached the disk, name and all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/Files.h"
#include "platform/MemoryBackend.h"
#include "repair/DatabaseCheck.h"
#include "tests/safety/ChildLines.h"
#include "tests/safety/Fixture.h"
#include "tests/safety/Model.h"
#include "tests/support/PowerLossFiles.h"
#include "tests/safety/Workload.h"
#include "tests/support/TempDir.h"

namespace {

struct ChildRun {
  std::vector<std::string> Lines;
  int Syncs = 0;
  bool Crashed = false;
};

// Runs the writer in a child process over the power-loss file service; at
// `crashAt` (0: never) the power fails and the child dies on the spot.
ChildRun RunWithPowerLoss(const safety::WorkloadOptions& options, const std::string& dir,
                          int crashAt, bool tear) {
  ChildRun run;
  run.Lines = safety::RunInChild([&](const safety::LineSender& send) {
    platform::MemoryBackend backend;
    platform::UseBackend(&backend);
    test_support::PowerLossFiles fs(platform::RealFiles(), dir);
    if (crashAt > 0) fs.CrashAtSync(crashAt, tear, static_cast<unsigned>(crashAt) * 2654435761u);
    fs.OnSync([&](const std::string& name) { send("S " + name); });
    fs.OnCrash([&] {
      if (fs.TornWrite()) send("T " + fs.TornWrite()->Name);
      send("C");
      _exit(0);
    });
    const platform::ScopedFileSystem installed(fs);
    try {
      safety::RunWorkload(options, send);
    } catch (...) {
      send("F");
    }
    send("Y " + std::to_string(fs.Syncs()));
  });
  for (const std::string& line : run.Lines) {
    if (line == "C") run.Crashed = true;
    if (line.rfind("Y ", 0) == 0) run.Syncs = std::stoi(line.substr(2));
  }
  return run;
}

TEST(PowerLoss, EverythingFlushedSurvivesACrashAtEachSync) {
  int crashPoints = 0, changesCompleted = 0, changesFlushed = 0, changesLost = 0, repairs = 0,
      tornRecords = 0, markerCrashes = 0;
  for (const records::DatabaseLayout* layout : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    for (unsigned seed : {11u, 12u}) {
      // A database with history (deleted slots, several pages per index).
      test_support::CurrentTempDir base;
      safety::WorkloadOptions options{layout, seed, 150, "B"};
      ASSERT_EQ(safety::RunWorkload(options, [](const std::string&) {}), 0);
      const safety::RecordSet baseRecords = safety::StoredRecords(*layout);
      options = safety::WorkloadOptions{layout, seed + 100, 40, "P"};
      ChildRun dry;
      {
        test_support::CurrentTempDir dir;
        test_support::CopyFiles(base.Path(), dir.Path());
        dry = RunWithPowerLoss(options, dir.Path(), 0, false);
      }
      ASSERT_GT(dry.Syncs, 10);
      for (int crashAt = 1; crashAt <= dry.Syncs; ++crashAt) {
        for (bool tear : {false, true}) {
          SCOPED_TRACE(layout->DataFileName + " seed " + std::to_string(seed) + " sync " +
                       std::to_string(crashAt) + (tear ? " torn" : ""));
          test_support::CurrentTempDir dir;
          test_support::CopyFiles(base.Path(), dir.Path());
          ChildRun run = RunWithPowerLoss(options, dir.Path(), crashAt, tear);
          ASSERT_TRUE(run.Crashed);
          ++crashPoints;
          safety::Model model(baseRecords);
          safety::RecordSet durable = baseRecords;
          bool tornData = false;
          bool markerSynced = false, markerDurable = false;
          int completed = 0, flushed = 0;
          for (const std::string& line : run.Lines) {
            model.Apply(line);
            if (line == "E") ++completed;
            if (line == "S " + layout->DataFileName) {
              durable = model.WithInFlight();
              flushed = completed + (model.InFlight() ? 1 : 0);
            }
            if (line == "T " + layout->DataFileName) tornData = true;
            if (line == "S " + layout->MarkerFileName) markerSynced = true;
            if (line == "S " && markerSynced) markerDurable = true;
          }
          changesCompleted += completed;
          changesFlushed += flushed;
          changesLost += completed - std::min(completed, flushed);

          // The restart: recovery, then a clean end.
          std::vector<std::string> restart;
          ASSERT_EQ(safety::RunWorkload({layout, 1, 0, "Z"},
                                        [&](const std::string& l) { restart.push_back(l); }),
                    0);
          for (const std::string& l : restart) repairs += l.rfind("N ", 0) == 0;
          const bool uncleanEnd = std::find(restart.begin(), restart.end(), "M") != restart.end();
          EXPECT_EQ(uncleanEnd, markerDurable);
          markerCrashes += !markerDurable;
          repair::DatabaseCheck check = repair::CheckDatabase(*layout);
          ASSERT_TRUE(check.Clean()) << check.Problems().front();
          safety::RecordSet stored = safety::StoredRecords(*layout);
          if (!tornData) {
            EXPECT_EQ(stored, durable) << safety::Difference(durable, stored);
          } else {
            // Only the record of the torn write may differ.
            int differences = 0;
            for (const auto& [code, value] : durable) {
              auto it = stored.find(code);
              differences += it == stored.end() || it->second != value;
            }
            for (const auto& [code, value] : stored) differences += durable.count(code) == 0;
            EXPECT_LE(differences, 2) << safety::Difference(durable, stored);
            tornRecords += differences > 0;
          }
        }
      }
    }
  }
  std::printf("power-loss crash points %d: changes completed %d, of them flushed %d (all kept), "
              "lost after the last flush %d; repairs at restart %d; torn records %d; "
              "crashes before the marker reached the disk %d\n",
              crashPoints, changesCompleted, changesFlushed, changesLost, repairs, tornRecords,
              markerCrashes);
  EXPECT_GE(crashPoints, 200);
  // The marker's own sync and its directory's, for each layout and seed.
  EXPECT_EQ(markerCrashes, 2 * 2 * 2 * 2);
}

}  // namespace
