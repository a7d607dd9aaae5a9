// Small data sets of sample records for the qel tests that interrupt a
// command, and the bytes of a set's files to compare a set with another.
#pragma once

#include <string>
#include <vector>

#include "records/DatabaseLayout.h"
#include "tests/entry/E2eSupport.h"
#include "tests/safety/Fixture.h"
#include "tests/support/WholeFiles.h"

namespace qeltest {

// The files of a data set: QEL.CFG and both databases' four.
inline const std::vector<std::string> kSetFiles = {"QEL.CFG", "qelS.DAT", "qelS.IXC", "qelS.IXN", "qelS.ixA",
                                                   "qel.DAT",  "qel.IXC",  "qel.IXN",  "qel.ixA"};

// A data set named `site` with `software` and `hardware` sample records.
inline std::string MakeSampleSet(const std::string& site, int software, int hardware) {
  const std::string dir = entry_test::MakeDataSetDirectory(site, 1);
  entry_test::InDirectory(dir, [&] {
    safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), software, 3));
    safety::WriteDatabase(records::HardwareLayout(), safety::SampleSlots(records::HardwareLayout(), hardware, 4));
  });
  return dir;
}

// The bytes of each of kSetFiles in `dir` ("" for one not there).
inline std::vector<std::string> SetFileBytes(const std::string& dir) {
  std::vector<std::string> bytes;
  for (const std::string& name : kSetFiles) bytes.push_back(test_support::ReadFileIfAny(dir + "/" + name));
  return bytes;
}

}  // namespace qeltest
