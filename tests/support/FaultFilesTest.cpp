// The fault-injecting file service: which operation each rule fails, with
// what code and errno, and that everything else passes through untouched.
#include "tests/support/FaultFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace test_support {
namespace {

using platform::dos::kAccessDenied;
using platform::dos::kDiskRead;
using platform::dos::kDiskWrite;

// Files made by the one-argument Create share faults_, so their writes and syncs count together; a
// test that needs fresh counters passes a FaultFiles of its own to the other overload.
class FaultFilesTest : public ::testing::Test {
 protected:
  // Opens `name` (created) through a fault layer.
  std::unique_ptr<platform::File> Create(const std::string& name) { return Create(faults_, name); }
  std::unique_ptr<platform::File> Create(FaultFiles& faults, const std::string& name) {
    std::unique_ptr<platform::File> file;
    EXPECT_EQ(faults.Open(dir_.Path(name), platform::OpenMode::kCreate, &file), 0) << name;
    return file;
  }
  static int Write(platform::File& file, const std::string& text) {
    // Starts at a value no write here gives, so a 0 after a failure must have been set by the
    // failing call.
    std::size_t n = 99;
    const int code = file.WriteAt(0, text.data(), text.size(), &n);
    if (code != 0) {
      EXPECT_EQ(n, 0u) << "a failed write transfers nothing";
    }
    return code;
  }

  TempDir dir_{"faults"};
  FaultFiles faults_;
};

// Each write rule over a run of writes to two files: the codes they give.
TEST_F(FaultFilesTest, WriteRulesFailTheWritesTheyCount) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*arm)(FaultFiles&);
    std::vector<int> codes;  // writes to a, b, a, b, a
  };
  const Case cases[] = {
      {"none", [](FaultFiles&) {}, {0, 0, 0, 0, 0}},
      {"third write once", [](FaultFiles& f) { f.FailWrite(3, kDiskWrite); }, {0, 0, kDiskWrite, 0, 0}},
      {"from the third on", [](FaultFiles& f) { f.FailWritesFrom(3, kDiskWrite); },
       {0, 0, kDiskWrite, kDiskWrite, kDiskWrite}},
      {"second write to b once", [](FaultFiles& f) { f.FailWrite(2, kAccessDenied, "b"); },
       {0, 0, 0, kAccessDenied, 0}},
      {"every write to a", [](FaultFiles& f) { f.FailWritesFrom(1, kDiskRead, "a"); },
       {kDiskRead, 0, kDiskRead, 0, kDiskRead}},
      {"disarmed", [](FaultFiles& f) { f.FailWritesFrom(1, kDiskWrite), f.FailWrite(0, 0); }, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New for each case, so no rule or count is carried over from the case before.
    FaultFiles faults;
    c.arm(faults);
    // Declared after faults and so destroyed before it, as the files keep a reference to it.
    auto a = Create(faults, "a"), b = Create(faults, "b");
    std::vector<int> codes;
    // The writes to b are the second and fourth of the run, so a rule for the second write to b
    // fails the fourth.
    for (platform::File* file : {a.get(), b.get(), a.get(), b.get(), a.get()}) {
      codes.push_back(Write(*file, "x"));
    }
    EXPECT_EQ(codes, c.codes);
    // Failed writes count too, so the total is 5 in each case.
    EXPECT_EQ(faults.Writes(), 5);
    int failed = 0;
    for (int code : c.codes) failed += code != 0;
    EXPECT_EQ(faults.Failures(), failed);
  }
}

TEST_F(FaultFilesTest, SyncRulesAndErrnoOfEachCode) {
  auto a = Create("a"), b = Create("b");
  // Counted over both files: a's sync is the first, b's the second and fails, and a's next one
  // passes because the rule fires once.
  faults_.FailSync(2, kDiskWrite);
  EXPECT_EQ(a->Sync(), 0);
  EXPECT_EQ(b->Sync(), kDiskWrite);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(a->Sync(), 0);
  // Arming again replaces the old rule and restarts its count; b's sync does not match the name,
  // so a's next sync is the first one counted.
  faults_.FailSyncsFrom(1, kAccessDenied, "a");
  EXPECT_EQ(b->Sync(), 0);
  EXPECT_EQ(a->Sync(), kAccessDenied);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(a->Sync(), kAccessDenied);
  // Writes have their own rule, so this leaves the lasting sync rule in place.
  faults_.FailWrite(1, kDiskRead);
  EXPECT_EQ(Write(*b, "y"), kDiskRead);
  EXPECT_EQ(errno, EIO);
  // Three syncs under each rule, the failed ones included; the write is not among them.
  EXPECT_EQ(faults_.Syncs(), 6);
}

TEST_F(FaultFilesTest, OpenRulesRefuseByBaseNameAndMode) {
  WriteFile(dir_.Path("kept.dat"), "old");
  faults_.FailCreate("kept.dat", kAccessDenied);
  faults_.FailOpen("gone.dat", platform::dos::kFileNotFound);
  std::unique_ptr<platform::File> file;
  EXPECT_EQ(faults_.Open(dir_.Path("kept.dat"), platform::OpenMode::kCreate, &file), kAccessDenied);
  EXPECT_EQ(ReadFile(dir_.Path("kept.dat")), "old") << "a refused create empties nothing";
  // The create rule is not consulted for a mode that keeps the contents, so the same file opens
  // here.
  EXPECT_EQ(faults_.Open(dir_.Path("kept.dat"), platform::OpenMode::kReadWrite, &file), 0);
  // An open rule holds whatever the mode, a create included.
  EXPECT_EQ(faults_.Open(dir_.Path("gone.dat"), platform::OpenMode::kCreate, &file),
            platform::dos::kFileNotFound);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(FileExists(dir_.Path("gone.dat")));
  faults_.FailOpen("gone.dat", 0);
  EXPECT_EQ(faults_.Open(dir_.Path("gone.dat"), platform::OpenMode::kCreate, &file), 0);
  // The two refused opens; those that succeeded add nothing.
  EXPECT_EQ(faults_.Failures(), 2);
}

}  // namespace
}  // namespace test_support
