// Data files: the header record, the free chain, record I/O, counts, and
// what flushing and closing write.
#include <gtest/gtest.h>

#include "keyed/Keyed.h"
#include "keyed/Verify.h"
#include "tests/keyed/KeyedFixture.h"

namespace keyed_test {
namespace {

using DataFileTest = KitTest;

TEST_F(DataFileTest, NewDataFileIsOneZeroedHeaderRecord) {
  keyed::DataFile data;
  // Record 0 is the header and isn't counted as used. A new file therefore has one record in the
  // file and none in use, and it is exactly one record long.
  keyed::MakeFile(data, "qelS.DAT", 498);
  ASSERT_TRUE(keyed::StatusOk);
  EXPECT_EQ(keyed::UsedRecordCount(data), 0);
  EXPECT_EQ(keyed::FileRecordCount(data), 1);
  keyed::CloseFile(data);
  std::string expected(498, '\0');
  // An empty free chain is marked by a FreeHead of -1, which is four FF bytes. Zero would not do
  // as the end mark, because 0 is the number of the header record.
  expected.replace(0, 4, "\xFF\xFF\xFF\xFF");
  // The record length is stored low byte first: 498 is 0x01F2, so offset 12 holds F2 and offset 13
  // holds 01.
  expected[12] = '\xF2';
  expected[13] = '\x01';
  EXPECT_EQ(ReadFileIfAny("qelS.DAT"), expected);
}

TEST_F(DataFileTest, NewIndexFileLengthFollowsKeyLength) {
  // The lengths run downwards under one file name, so each MakeIndex must also cut off what the
  // longer file before it left behind.
  for (int keyLength : {20, 15, 1}) {
    keyed::IndexFile index;
    keyed::MakeIndex(index, "x.ix", static_cast<std::uint8_t>(keyLength), 0);
    ASSERT_TRUE(keyed::StatusOk);
    keyed::CloseIndex(index);
    const std::string bytes = ReadFileIfAny("x.ix");
    // The length equals 5 + 64 * (keyLength + 9), the size of one page. That gives 1861 bytes for
    // length 20, 1541 for 15 and 645 for 1, so a new index is its header page alone.
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(64 * keyLength + 581)) << keyLength;
    EXPECT_EQ(At32(bytes, 0), -1);
    EXPECT_EQ(At32(bytes, 8), 0) << "RootPage";
  }
}

TEST_F(DataFileTest, FreeChainAfterDeletingTwoThenThree) {
  keyed::DataFile data;
  keyed::MakeFile(data, "d.dat", 498);
  std::int32_t n = 0;
  for (int i = 1; i <= 3; ++i) {
    keyed::AddRec(data, n, Record(static_cast<std::uint8_t>(i), 498).data());
    EXPECT_EQ(n, i);
  }
  // The chain grows at its head. Deleting 2 sets FreeHead to 2 and writes link -1 into record 2;
  // deleting 3 then sets FreeHead to 3 and writes link 2 into record 3.
  keyed::DeleteRec(data, 2);
  keyed::DeleteRec(data, 3);
  // Four records in the file, less the header and the two free ones, leave 1 in use.
  EXPECT_EQ(keyed::UsedRecordCount(data), 1);
  // The header lives in memory between operations, so it has to be flushed before the bytes on
  // disk can be compared.
  keyed::FlushFile(data);
  std::string bytes = ReadFileIfAny("d.dat");
  EXPECT_EQ(bytes.size(), 4u * 498);
  EXPECT_EQ(At32(bytes, 0), 3) << "FreeHead";
  EXPECT_EQ(At32(bytes, 4), 2) << "FreeCount";
  EXPECT_EQ(At32(bytes, 3 * 498), 2) << "link in record 3";
  EXPECT_EQ(At32(bytes, 2 * 498), -1) << "link in record 2";
  // Only the link is written: the rest of a deleted slot still holds its record.
  EXPECT_EQ(bytes.substr(2 * 498 + 4, 494), Record(2, 498).substr(4));
  EXPECT_EQ(bytes.substr(3 * 498 + 4, 494), Record(3, 498).substr(4));
  EXPECT_TRUE(keyed::VerifyDataFile("d.dat", 498).empty());
  // Reuse: most recently deleted first, then append.
  for (int expected : {3, 2, 4}) {
    keyed::AddRec(data, n, Record(9, 498).data());
    EXPECT_EQ(n, expected);
  }
  keyed::CloseFile(data);
  bytes = ReadFileIfAny("d.dat");
  EXPECT_EQ(At32(bytes, 0), -1);
  EXPECT_EQ(At32(bytes, 4), 0);
  // The first two additions empty the chain and the third appends record 4, so the file holds the
  // header and four records.
  EXPECT_EQ(bytes.size(), 5u * 498);
}

TEST_F(DataFileTest, ScanSkippingNonZeroMarkersVisitsRecordsInUse) {
  keyed::DataFile data;
  keyed::MakeFile(data, "d.dat", 20);
  std::int32_t n = 0;
  for (int i = 1; i <= 6; ++i) keyed::AddRec(data, n, Record(static_cast<std::uint8_t>(i), 20).data());
  // The links left behind are -1 in record 1, 1 in record 4 and 4 in record 6. None is zero, since
  // the header's number never occurs as a link.
  for (int gone : {1, 4, 6}) keyed::DeleteRec(data, gone);
  std::vector<int> inUse;
  std::string buffer(20, '\0');
  // The scan starts at 1 to pass over the header. FileRecordCount counts the header too, so it is
  // one more than the last record number: 7 here.
  for (std::int32_t r = 1; r < keyed::FileRecordCount(data); ++r) {
    keyed::GetRec(data, r, buffer.data());
    // This test for a record in use works only if live records keep zero in their first four
    // bytes.
    if (At32(buffer, 0) == 0) inUse.push_back(r);
  }
  EXPECT_EQ(inUse, (std::vector<int>{2, 3, 5}));
  keyed::CloseFile(data);
}

TEST_F(DataFileTest, PutRecAndGetRecRoundTripAndReopenKeepsCounts) {
  keyed::DataFile data;
  keyed::MakeFile(data, "d.dat", 30);
  std::int32_t n = 0;
  keyed::AddRec(data, n, Record(1, 30).data());
  keyed::AddRec(data, n, Record(2, 30).data());
  keyed::PutRec(data, 1, Record(7, 30).data());
  keyed::DeleteRec(data, 2);
  keyed::CloseFile(data);
  keyed::OpenFile(data, "d.dat", 30);
  ASSERT_TRUE(keyed::StatusOk);
  EXPECT_EQ(keyed::FileRecordCount(data), 3);
  // Three records less the header and one free record give 1. The free count must have come back
  // from the header on disk.
  EXPECT_EQ(keyed::UsedRecordCount(data), 1);
  EXPECT_EQ(data.FreeHead, 2);
  std::string buffer(30, '\0');
  keyed::GetRec(data, 1, buffer.data());
  EXPECT_EQ(buffer, Record(7, 30));
  keyed::CloseFile(data);
}

TEST_F(DataFileTest, MissingFileFailsQuietlyAndMakeFileThenWorks) {
  keyed::DataFile data;
  keyed::OpenFile(data, "none.dat", 498);
  EXPECT_FALSE(keyed::StatusOk);
  EXPECT_EQ(keyed::FileRecordCount(data), 0);
  // The count is worked out even though the open failed: 0 records, less the header, less 0 free
  // ones, is -1.
  EXPECT_EQ(keyed::UsedRecordCount(data), -1);
  // A missing file shows only in StatusOk. No error file is written and no error window is drawn,
  // so a caller can go on to create the file, as below.
  EXPECT_FALSE(FileExists("KEYFILE.ERR"));
  EXPECT_EQ(backend_.Row(18).find("Keyed File Error"), std::string::npos);
  keyed::IndexFile index;
  keyed::OpenIndex(index, "none.ix", 20, 0);
  EXPECT_FALSE(keyed::StatusOk);
  keyed::MakeFile(data, "none.dat", 498);
  EXPECT_TRUE(keyed::StatusOk);
  keyed::CloseFile(data);
}

TEST_F(DataFileTest, NamesResolveCaseInsensitively) {
  keyed::DataFile data;
  keyed::MakeFile(data, "QELS.DAT", 498);
  keyed::CloseFile(data);
  keyed::OpenFile(data, "qelS.DAT", 498);
  EXPECT_TRUE(keyed::StatusOk);
  keyed::CloseFile(data);
}

// A file that was not changed is not written at all when it is flushed or
// closed: a reader must never put back an older header over a writer's.
TEST_F(DataFileTest, UnchangedFileIsNotWrittenOnFlushOrClose) {
  keyed::DataFile data;
  keyed::MakeFile(data, "d.dat", 20);
  std::int32_t n = 0;
  keyed::AddRec(data, n, Record(1, 20).data());
  keyed::CloseFile(data);
  keyed::DataFile reader;
  keyed::OpenFile(reader, "d.dat", 20);
  // Another program changes the header meanwhile.
  std::string bytes = ReadFileIfAny("d.dat");
  Put32(bytes, 4, 0);
  // Byte 0 is the low byte of FreeHead, which the reader still holds as -1. If the reader wrote
  // its header back, this byte would turn into FF again.
  bytes[0] = '\x05';
  WriteFile("d.dat", bytes);
  keyed::FlushFile(reader);
  keyed::CloseFile(reader);
  EXPECT_EQ(ReadFileIfAny("d.dat"), bytes);
}

TEST_F(DataFileTest, ReadOnlyModeOpensReadOnlyAndWritesNothing) {
  keyed::DataFile data;
  keyed::MakeFile(data, "d.dat", 20);
  std::int32_t n = 0;
  keyed::AddRec(data, n, Record(1, 20).data());
  keyed::CloseFile(data);
  const std::string before = ReadFileIfAny("d.dat");
  // This is switched on only after the file has been made, since MakeFile itself is refused in
  // read-only mode.
  keyed::SetReadOnly(true);
  keyed::OpenFile(data, "d.dat", 20);
  ASSERT_TRUE(keyed::StatusOk);
  data.FreeCount = 0;  // even a changed copy of the header stays in memory
  keyed::FlushFile(data);
  keyed::CloseFile(data);
  EXPECT_EQ(ReadFileIfAny("d.dat"), before);
}

}  // namespace
}  // namespace keyed_test
