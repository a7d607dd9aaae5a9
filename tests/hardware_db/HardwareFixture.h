// Shared setup of the hardware program's in-memory tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hardware_db/HardwareConfig.h"
#include "hardware_db/HardwareDb.h"
#include "records/DatabaseLayout.h"
#include "tests/entry/EntryTestSupport.h"

namespace hardware_test {

// Runs the program in memory on a known starting state and checks what it leaves on disk. SetUp
// writes the configuration, Seed turns maps from field number to text into stored records, and
// RunProgram follows each run with a check of the database. The numbers here are the keys of those
// maps.
enum Field {
  kTodaysDate = 0,
  kPlantPropertyNumber = 2,
  kAsdpNumber = 3,
  kDept = 4,
  kManufacturer = 9,
  kModel = 10,
  kSerialNumber = 11,
  kComments3 = 22,
};

class HardwareTest : public ::testing::Test {
 protected:
  const entry::EntryConfig& config = hardware_db::HardwareConfig();
  entry_test::ProgramRun run;

  void SetUp() override { run.WriteConfig("PLANT", 5); }

  int RunProgram() {
    int code = run.Run(hardware_db::RunHardwareDb);
    // A run that ends before it makes a data file has nothing to check. A problem found is a
    // nonfatal failure, so the exit code still reaches the test.
    if (entry_test::FileExists(run.Path(config.Layout->DataFileName))) {
      EXPECT_EQ(entry_test::CheckDatabase(config), entry_test::NoProblems());
    }
    return code;
  }

  entry_test::ScriptedBackend& keys() { return run.Keys(); }

  static std::map<int, std::string> Fields(const std::string& ppn, const std::string& asdp,
                                           const std::string& dept,
                                           std::map<int, std::string> more = {}) {
    // Written last, so these three win over entries for the same fields in `more`.
    more[kPlantPropertyNumber] = ppn;
    more[kAsdpNumber] = asdp;
    more[kDept] = dept;
    return more;
  }

  void Seed(const std::vector<entry::RecordBuffer>& records) {
    entry_test::SeedDatabase(config, records);
  }
  void Seed(const std::vector<std::map<int, std::string>>& records) {
    std::vector<entry::RecordBuffer> buffers;
    for (const auto& fields : records) buffers.push_back(entry_test::MakeRecord(config, fields));
    Seed(buffers);
  }

  std::string ErrorLine() const { return run.ScreenText(25, 1, 80); }
};

}  // namespace hardware_test
