// What reaches the disk when a write fails (the report's code, operation
// and depth lines) and what the kit writes back for the files not concerned;
// the halt hook's write-back at any other end of the program.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "keyed/Keyed.h"
#include "keyed/Verify.h"
#include "platform/Console.h"
#include "tests/support/FaultFiles.h"
#include "tests/keyed/KeyedFixture.h"

namespace keyed_test {
namespace {

using Lines = std::vector<std::string>;
using Entries = std::vector<std::pair<std::string, std::int32_t>>;

class WriteBackTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    installed_.emplace(files_);
    FreshKit();
  }
  // Lines 3 and 5 to the end of KEYFILE.ERR.
  Lines Report() const {
    Lines lines = ErrorFileLines();
    if (lines.size() < 5) return lines;
    Lines tail{lines[2]};
    tail.insert(tail.end(), lines.begin() + 4, lines.end());
    return tail;
  }
  static void Add(keyed::IndexFile& index, std::string key, std::int32_t record) {
    keyed::AddKey(index, record, key);
    ASSERT_TRUE(keyed::StatusOk);
  }
  void TearDown() override {
    KitTest::TearDown();
    installed_.reset();
  }
  test_support::FaultFiles files_;
  std::optional<platform::ScopedFileSystem> installed_;
};

TEST_F(WriteBackTest, FullDiskInAddKeyNamesThePageAndPutRecAtDepthTwo) {
  keyed::IndexFile index;
  keyed::MakeIndex(index, "a.ix", 20, 0);
  files_.FailWritesFrom(1, 101, "a.ix");
  // Pages reach the disk only when the page stack needs their slot.
  int added = 0;
  const bool reported = EndsInReport([&] {
    for (; added < 200000; ++added) {
      std::string key = std::to_string(1000000 + added);
      std::int32_t record = added + 1;
      keyed::AddKey(index, record, key);
    }
  });
  ASSERT_TRUE(reported);
  const Lines lines = Report();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Error 101: Disk write error");
  EXPECT_EQ(lines[1], "File: a.ix");
  const int page = std::stoi(lines[2].substr(std::string("Record: ").size()));
  EXPECT_GE(page, 1);
  EXPECT_EQ(lines[4], "Error occured in procedure/function PutRec");
  EXPECT_GT(added, 1000) << "a page is written only when its slot is needed";
}

TEST_F(WriteBackTest, FailingWritesInCloseIndexAndFlushFile) {
  struct Case {
    const char* what;
    int failingWrite;  // counted on the index file: its one page, then its header
    int code;
    bool flush;
    Lines expected;
  };
  const Case cases[] = {
      {"page in CloseIndex", 1, 101, false,
       {"Error 101: Disk write error", "File: i.ix", "Record: 1", "", "Error occured in procedure/function PutRec"}},
      {"header in CloseIndex", 2, 101, false,
       {"Error 101: Disk write error", "File: i.ix", "Record: 0", "", "Error occured in procedure/function PutRec",
        "As a result from a call to CloseIndex"}},
      {"header in FlushIndex", 2, 5, true,
       {"Error 5: File access denied", "File: i.ix", "Record: 0", "", "Error occured in procedure/function PutRec",
        "As a result from a call to FlushIndex"}},
  };
  for (const Case& c : cases) {
    FreshKit();
    files_.FailWritesFrom(0, 0);
    keyed::IndexFile index;
    keyed::MakeIndex(index, "i.ix", 20, 1);
    Add(index, "K", 1);
    files_.FailWritesFrom(c.failingWrite, c.code, "i.ix");
    ASSERT_TRUE(EndsInReport([&] {
      if (c.flush) {
        keyed::FlushIndex(index);
      } else {
        keyed::CloseIndex(index);
      }
    })) << c.what;
    EXPECT_EQ(Report(), c.expected) << c.what;
  }
}

TEST_F(WriteBackTest, FailingHeaderWriteInFlushFileIsPutRecAtDepthTwo) {
  keyed::DataFile data;
  keyed::MakeFile(data, "d.dat", 20);
  std::int32_t n = 0;
  keyed::AddRec(data, n, Record(1, 20).data());
  keyed::DeleteRec(data, n);
  files_.FailWritesFrom(1, 101, "d.dat");
  ASSERT_TRUE(EndsInReport([&] { keyed::FlushFile(data); }));
  EXPECT_EQ(Report(), (Lines{"Error 101: Disk write error", "File: d.dat", "Record: 0", "",
                             "Error occured in procedure/function PutRec"}));
}

TEST_F(WriteBackTest, FailingCommitInFlushFileIsReportedByFlushFile) {
  keyed::DataFile data;
  keyed::MakeFile(data, "d.dat", 20);
  std::int32_t n = 0;
  keyed::AddRec(data, n, Record(1, 20).data());
  files_.FailSyncsFrom(1, 101);
  ASSERT_TRUE(EndsInReport([&] { keyed::FlushFile(data); }));
  EXPECT_EQ(Report(), (Lines{"Error 101: Disk write error", "File: d.dat", "Record: 0", "",
                             "Error occured in procedure/function FlushFile"}));
}

// A fatal error in one index: the data file and the other index, changed
// since their last flush, are complete and consistent on disk afterwards;
// the failing index keeps what it last had on disk.
TEST_F(WriteBackTest, FatalErrorInOneIndexLeavesTheOtherFilesComplete) {
  keyed::DataFile data;
  keyed::IndexFile bad, good;
  keyed::MakeFile(data, "d.dat", 20);
  keyed::MakeIndex(bad, "bad.ix", 20, 0);
  keyed::MakeIndex(good, "good.ix", 15, 1);
  Entries expected;
  for (int i = 0; i < 300; ++i) {
    std::int32_t n = 0;
    keyed::AddRec(data, n, Record(static_cast<std::uint8_t>(i), 20).data());
    const std::string key = "G" + std::to_string(i % 40);
    Add(good, key, n);
    Add(bad, "B" + std::to_string(i), n);
    expected.emplace_back(key, n);
  }
  keyed::DeleteRec(data, 5);
  const std::string badBefore = ReadFileIfAny("bad.ix");
  files_.FailWritesFrom(1, 101, "bad.ix");
  ASSERT_TRUE(EndsInReport([&] { keyed::CloseIndex(bad); }));
  EXPECT_EQ(keyed::VerifyDataFile("d.dat", 20), Lines{});
  const std::string dataBytes = ReadFileIfAny("d.dat");
  EXPECT_EQ(At32(dataBytes, 0), 5) << "header written back";
  EXPECT_EQ(dataBytes.size(), 301u * 20);
  EXPECT_EQ(keyed::VerifyIndexFile("good.ix", 15, true), Lines{});
  EXPECT_EQ(keyed::CompareIndexWith("good.ix", 15, expected), Lines{});
  EXPECT_EQ(ReadFileIfAny("bad.ix"), badBefore);
}

// Any other end of the program (Ctrl-C, a signal, FatalExit) goes through
// Halt, whose hook writes every open file back.
TEST_F(WriteBackTest, HaltWritesBackOpenFiles) {
  keyed::DataFile data;
  keyed::IndexFile index;
  keyed::MakeFile(data, "d.dat", 20);
  keyed::MakeIndex(index, "i.ix", 20, 0);
  Entries expected;
  for (int i = 0; i < 2000; ++i) {
    std::int32_t n = 0;
    keyed::AddRec(data, n, Record(1, 20).data());
    Add(index, "k" + std::to_string(i), n);
    expected.emplace_back("k" + std::to_string(i), n);
  }
  EXPECT_THROW(platform::Halt(0), platform::Halted);
  EXPECT_EQ(keyed::VerifyIndexFile("i.ix", 20, false), Lines{});
  EXPECT_EQ(keyed::CompareIndexWith("i.ix", 20, expected), Lines{});
  EXPECT_EQ(data.Os, nullptr) << "closed";
  EXPECT_EQ(index.File.Os, nullptr);
}

TEST_F(WriteBackTest, OnlyTheLatestKitStartUpWritesBackAtHalt) {
  FreshKit();  // a second start-up: one write-back, not two
  keyed::DataFile data;
  keyed::MakeFile(data, "d.dat", 20);
  std::int32_t n = 0;
  keyed::AddRec(data, n, Record(1, 20).data());
  keyed::DeleteRec(data, n);
  const int before = files_.Writes();
  EXPECT_THROW(platform::Halt(0), platform::Halted);
  EXPECT_EQ(files_.Writes() - before, 1) << "the header, once";
  EXPECT_EQ(keyed::VerifyDataFile("d.dat", 20), Lines{});
}

}  // namespace
}  // namespace keyed_test
