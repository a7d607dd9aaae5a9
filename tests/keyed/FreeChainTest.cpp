// Taking a deleted record back off the free chain (what `qel undelete`
// does): FindInFreeChain finds where it stands, UnlinkDeletedRec takes it
// off at the head, in the middle or at the tail, with the mapping and
// through the file service's writes; the chain, its count and AddRec's
// reuse follow. A walk over a damaged chain ends; misuse and read-only
// mode end in the fatal report; the link is on disk before the caller's
// PutRec.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "keyed/Keyed.h"
#include "keyed/Verify.h"
#include "platform/ForwardingFiles.h"
#include "tests/keyed/KeyedFixture.h"

namespace keyed_test {
namespace {

constexpr int kSize = 20;
using Chain = std::vector<std::int32_t>;

// The real file service without the mapping (as every wrapper is).
class UnmappedFiles : public platform::ForwardingFileSystem {};

// The free chain as the file on disk holds it, FreeHead first; at most
// `most` links are followed.
Chain ChainOnDisk(const std::string& name, std::size_t most = 16) {
  const std::string bytes = ReadFileIfAny(name);
  Chain chain;
  for (std::int32_t at = At32(bytes, 0); at != -1 && chain.size() < most; at = At32(bytes, std::size_t(at) * kSize)) {
    chain.push_back(at);
  }
  return chain;
}

class FreeChainTest : public KitTest {
 protected:
  // d.dat with records 1..6 (fill byte = number), then 2, 4, 5 and 1
  // deleted: the chain is 1, 5, 4, 2.
  void MakeFileWithChain() {
    keyed::MakeFile(data_, "d.dat", kSize);
    ASSERT_TRUE(keyed::StatusOk);
    for (int i = 1; i <= 6; ++i) {
      std::int32_t n = 0;
      keyed::AddRec(data_, n, Record(static_cast<std::uint8_t>(i), kSize).data());
      ASSERT_EQ(n, i);
    }
    for (int gone : {2, 4, 5, 1}) keyed::DeleteRec(data_, gone);
  }
  // The record as DeleteRec left it, in use again: marker 0.
  void BringBack(std::int32_t record) {
    std::string bytes(kSize, '\0');
    keyed::GetRec(data_, record, bytes.data());
    Put32(bytes, 0, 0);
    keyed::PutRec(data_, record, bytes.data());
  }
  keyed::DataFile data_;
};

// A chain 1, 5, 4, 2 (FreeCount 4) in a file of records 1..6.
TEST_F(FreeChainTest, UnlinkAtHeadMiddleAndTail) {
  struct Case {
    const char* what;
    std::int32_t record;
    std::int32_t previous;  // as FindInFreeChain must give it
    Chain after;            // the chain on disk afterwards, the order AddRec then reuses
  };
  const Case cases[] = {
      {"head", 1, 0, {5, 4, 2}},
      {"middle", 4, 5, {1, 5, 2}},
      {"tail", 2, 4, {1, 5, 4}},
  };
  for (const bool mapped : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mapped ? ", mapped" : ", file service"));
      UnmappedFiles unmapped;
      std::optional<platform::ScopedFileSystem> installed;
      if (!mapped) installed.emplace(unmapped);
      FreshKit();
      MakeFileWithChain();
      keyed::FlushFile(data_);
      ASSERT_EQ(ChainOnDisk("d.dat"), (Chain{1, 5, 4, 2}));

      std::int32_t previous = -7;
      ASSERT_TRUE(keyed::FindInFreeChain(data_, c.record, previous));
      EXPECT_EQ(previous, c.previous);
      keyed::UnlinkDeletedRec(data_, c.record, previous);
      EXPECT_EQ(data_.FreeCount, 3);
      BringBack(c.record);
      std::string back(kSize, '\0');
      keyed::GetRec(data_, c.record, back.data());
      EXPECT_EQ(back, Record(static_cast<std::uint8_t>(c.record), kSize)) << "the bytes DeleteRec kept";
      EXPECT_EQ(keyed::UsedRecordCount(data_), 3);
      EXPECT_FALSE(keyed::FindInFreeChain(data_, c.record, previous));

      keyed::FlushFile(data_);
      EXPECT_EQ(ChainOnDisk("d.dat"), c.after);
      EXPECT_EQ(At32(ReadFileIfAny("d.dat"), 4), 3) << "FreeCount on disk";
      EXPECT_EQ(keyed::VerifyDataFile("d.dat", kSize), std::vector<std::string>{});

      Chain reused;
      for (int i = 0; i < 4; ++i) {
        std::int32_t n = 0;
        keyed::AddRec(data_, n, Record(9, kSize).data());
        reused.push_back(n);
      }
      Chain expected = c.after;
      expected.push_back(7);  // then appended
      EXPECT_EQ(reused, expected);
      keyed::CloseFile(data_);
      EXPECT_EQ(keyed::VerifyDataFile("d.dat", kSize), std::vector<std::string>{});
    }
  }
}

// Records in use and numbers outside the file are not in the chain; the
// walk leaves `previous` alone then. Read-only mode may look.
TEST_F(FreeChainTest, WhatTheChainDoesNotHoldIsNotFound) {
  MakeFileWithChain();
  keyed::CloseFile(data_);
  keyed::SetReadOnly(true);
  keyed::OpenFile(data_, "d.dat", kSize);
  ASSERT_TRUE(keyed::StatusOk);
  for (const std::int32_t record : {3, 6, 0, -1, 7, 100, std::numeric_limits<std::int32_t>::max()}) {
    std::int32_t previous = -7;
    EXPECT_FALSE(keyed::FindInFreeChain(data_, record, previous)) << record;
    EXPECT_EQ(previous, -7) << record;
  }
  std::int32_t previous = 0;
  EXPECT_TRUE(keyed::FindInFreeChain(data_, 5, previous));
  EXPECT_EQ(previous, 1);
  keyed::CloseFile(data_);
}

// A damaged file whose chain loops (3 -> 2 -> 1 -> 3) or leaves the file
// (3 -> 2 -> 1 -> 99): the walk ends, finds what it passes and nothing else.
TEST_F(FreeChainTest, WalkOverADamagedChainEnds) {
  struct Case {
    const char* what;
    std::int32_t linkOfRecord1;
  };
  for (const Case& c : {Case{"circular", 3}, Case{"leaves the file", 99}}) {
    SCOPED_TRACE(c.what);
    FreshKit();
    keyed::MakeFile(data_, "d.dat", kSize);
    for (int i = 1; i <= 5; ++i) {
      std::int32_t n = 0;
      keyed::AddRec(data_, n, Record(static_cast<std::uint8_t>(i), kSize).data());
    }
    for (int gone : {1, 2, 3}) keyed::DeleteRec(data_, gone);
    keyed::CloseFile(data_);
    std::string bytes = ReadFileIfAny("d.dat");
    Put32(bytes, 1 * kSize, c.linkOfRecord1);
    WriteFile("d.dat", bytes);
    ASSERT_NE(keyed::VerifyDataFile("d.dat", kSize), std::vector<std::string>{}) << "damaged";

    keyed::OpenFile(data_, "d.dat", kSize);
    ASSERT_TRUE(keyed::StatusOk);
    struct Expected {
      std::int32_t record;
      bool found;
      std::int32_t previous;
    };
    for (const Expected& e : {Expected{3, true, 0}, Expected{2, true, 3}, Expected{1, true, 2},
                              Expected{4, false, -7}, Expected{5, false, -7}}) {
      std::int32_t previous = -7;
      EXPECT_EQ(keyed::FindInFreeChain(data_, e.record, previous), e.found) << e.record;
      EXPECT_EQ(previous, e.previous) << e.record;
    }
    keyed::CloseFile(data_);
  }
}

// An unlink that cannot be right ends in the report and changes nothing
// on disk: read-only mode, a `previous` whose link does not name the
// record (the chain is not as FindInFreeChain found it), a record whose own
// link breaks the format, a count that ends the chain earlier, a number
// outside the file. Chain 1, 5, 4, 2.
TEST_F(FreeChainTest, UnlinkThatCannotBeRightIsFatal) {
  struct Case {
    const char* what;
    bool readOnly;
    std::int32_t record, previous;
    std::int32_t linkOfRecord4;  // written into the file before it is opened
    std::int32_t freeCount;      // likewise into the header
    std::string error;           // line 3 of KEYFILE.ERR
    std::string recordLine;      // line 6
    std::string operation;       // the innermost one in progress
  };
  const Case cases[] = {
      {"read-only mode", true, 4, 5, 2, 4, "Error 5: File access denied", "Record: 0", "UnlinkDeletedRec"},
      {"previous names another record", false, 4, 1, 2, 4, "Error 1010", "Record: 4", "UnlinkDeletedRec"},
      {"record not at the head", false, 5, 0, 2, 4, "Error 1010", "Record: 5", "UnlinkDeletedRec"},
      {"record in use", false, 3, 5, 2, 4, "Error 1010", "Record: 3", "UnlinkDeletedRec"},
      {"record's link leaves the file", false, 4, 5, 99, 4, "Error 1010", "Record: 4", "UnlinkDeletedRec"},
      {"record's link names itself", false, 4, 5, 4, 4, "Error 1010", "Record: 4", "UnlinkDeletedRec"},
      {"record outside the file", false, 7, 2, 2, 4, "Error 1010", "Record: 7", "UnlinkDeletedRec"},
      {"count ends the chain at its head", false, 1, 0, 2, 1, "Error 1010", "Record: 1", "UnlinkDeletedRec"},
      {"count ends the chain before the record", false, 4, 5, 2, 1, "Error 1010", "Record: 4", "UnlinkDeletedRec"},
      {"previous outside the file", false, 4, 7, 2, 4, "Error 100: Disk read error", "Record: 7", "GetRec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshKit();
    MakeFileWithChain();
    keyed::CloseFile(data_);
    std::string bytes = ReadFileIfAny("d.dat");
    Put32(bytes, 4 * kSize, c.linkOfRecord4);
    Put32(bytes, 4, c.freeCount);
    WriteFile("d.dat", bytes);
    keyed::SetReadOnly(c.readOnly);
    keyed::OpenFile(data_, "d.dat", kSize);
    ASSERT_TRUE(keyed::StatusOk);
    EXPECT_TRUE(EndsInReport([&] { keyed::UnlinkDeletedRec(data_, c.record, c.previous); }));
    const std::vector<std::string> lines = ErrorFileLines();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[2], c.error);
    EXPECT_EQ(lines[4], "File: d.dat");
    EXPECT_EQ(lines[5], c.recordLine);
    EXPECT_EQ(lines[7], "Error occured in procedure/function " + c.operation);
    EXPECT_EQ(ReadFileIfAny("d.dat"), bytes);
    keyed::SetReadOnly(false);
  }
}

// A program that dies right after the unlink from the middle of the chain
// (before its PutRec, before any flush): the predecessor's link already
// names the record's successor on disk, the record still reads as deleted
// and is off the chain; the check sees a chain that disagrees with its
// count, which a repair mends, and no record in use on the chain.
TEST_F(FreeChainTest, LinkIsOnDiskBeforeTheCallersPutRec) {
  MakeFileWithChain();
  keyed::CloseFile(data_);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    keyed::DataFile data;
    keyed::OpenFile(data, "d.dat", kSize);
    std::int32_t previous = 0;
    if (keyed::FindInFreeChain(data, 4, previous)) keyed::UnlinkDeletedRec(data, 4, previous);
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  const std::string bytes = ReadFileIfAny("d.dat");
  EXPECT_EQ(ChainOnDisk("d.dat"), (Chain{1, 5, 2}));
  EXPECT_EQ(At32(bytes, 4), 4) << "FreeCount on disk as last flushed";
  EXPECT_EQ(At32(bytes, 4 * kSize), 2) << "the record keeps its link: still deleted";
  const keyed::DataFileCheck check =
      keyed::CheckDataFile("d.dat", keyed::FileBytes(bytes.begin(), bytes.end()), kSize);
  EXPECT_TRUE(check.ChainWrong);
  EXPECT_TRUE(check.Deleted.Contains(4));
  EXPECT_FALSE(check.ChainPrefix.Contains(4));
  for (const std::int32_t inChain : check.ChainPrefix) EXPECT_FALSE(check.InUse.Contains(inChain)) << inChain;
}

}  // namespace
}  // namespace keyed_test
