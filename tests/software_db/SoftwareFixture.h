// Shared setup of the software program's in-memory tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "entry/EntryConfig.h"
#include "records/DatabaseLayout.h"
#include "software_db/SoftwareConfig.h"
#include "software_db/SoftwareDb.h"
#include "tests/entry/EntryTestSupport.h"

namespace software_test {

using entry_test::CheckDatabase;
using entry_test::NoProblems;

// Form indexes of the software form.
enum Field {
  kTodaysDate = 0,
  kDateReceived = 1,
  kDeptSerNum = 2,
  kAsdpNumber = 3,
  kDept = 4,
  kDivision = 5,
  kCategory = 7,
  kManufacturer = 8,
  kSoftwareTitle = 9,
  kVersionNumber = 10,
  kSysReqmts3 = 21,
};

class SoftwareTest : public ::testing::Test {
 protected:
  const entry::EntryConfig& config = software_db::SoftwareConfig();
  entry_test::ProgramRun run;

  void SetUp() override { run.WriteConfig("TEST SITE", 1); }

  // Runs the program and checks the files it leaves.
  int RunProgram() {
    int code = run.Run(software_db::RunSoftwareDb);
    if (entry_test::FileExists(run.Path(config.Layout->DataFileName))) {
      EXPECT_EQ(CheckDatabase(config), NoProblems());
    }
    return code;
  }

  entry_test::ScriptedBackend& keys() { return run.Keys(); }

  // A record with serial number, ASDP number and department (and more).
  static std::map<int, std::string> Fields(const std::string& code, const std::string& asdp,
                                           const std::string& dept,
                                           std::map<int, std::string> more = {}) {
    more[kDeptSerNum] = code;
    more[kAsdpNumber] = asdp;
    more[kDept] = dept;
    return more;
  }

  void Seed(const std::vector<std::map<int, std::string>>& records) {
    std::vector<entry::RecordBuffer> buffers;
    for (const auto& fields : records) buffers.push_back(entry_test::MakeRecord(config, fields));
    entry_test::SeedDatabase(config, buffers);
  }

  std::string ErrorLine() const { return run.ScreenText(25, 1, 80); }
};

}  // namespace software_test
