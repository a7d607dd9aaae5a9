// Read-only data files read in record order come from one block read per
// 64 KiB: the records delivered are those of the file, a short file is
// reported as it is without the block, and a new pass sees what changed;
// GetRecsInPlace, which lends the block's records, delivers the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "keyed/Keyed.h"
#include "platform/ForwardingFiles.h"
#include "tests/keyed/KeyedFixture.h"

namespace keyed_test {
namespace {

// The real file service, counting the reads of the files it opens.
class CountingFiles : public platform::ForwardingFileSystem {
 public:
  int reads = 0;

 protected:
  std::unique_ptr<platform::File> Wrap(const std::string&, platform::OpenMode,
                                       std::unique_ptr<platform::File> file) override {
    return std::make_unique<CountingFile>(*this, std::move(file));
  }

 private:
  class CountingFile : public platform::ForwardingFile {
   public:
    CountingFile(CountingFiles& owner, std::unique_ptr<platform::File> real)
        : ForwardingFile(std::move(real)), owner_(owner) {}
    int ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* transferred) override {
      ++owner_.reads;
      return Inner().ReadAt(offset, buffer, n, transferred);
    }

   private:
    CountingFiles& owner_;
  };
};

class ReadAheadTest : public KitTest {
 protected:
  // A data file of `count` records, each filled with its own number, every
  // seventh deleted.
  void MakeData(int recordSize, int count) {
    keyed::DataFile data;
    keyed::MakeFile(data, "d.dat", static_cast<std::int16_t>(recordSize));
    for (int i = 1; i <= count; ++i) {
      std::int32_t n = 0;
      keyed::AddRec(data, n, Record(static_cast<std::uint8_t>(i), recordSize).data());
    }
    for (int gone = 7; gone <= count; gone += 7) keyed::DeleteRec(data, gone);
    keyed::CloseFile(data);
  }

  // Record `r` read with GetRec, or with GetRecsInPlace of one record and
  // copied from where it is lent (the buffer is spoilt first, so that a
  // record left unread in it shows).
  static std::string Read(keyed::DataFile& data, std::int32_t r, bool inPlace) {
    std::string buffer(static_cast<std::size_t>(data.RecordSize), '\xEE');
    if (!inPlace) {
      keyed::GetRec(data, r, buffer.data());
      return buffer;
    }
    std::int32_t count = 0;
    const void* at = keyed::GetRecsInPlace(data, r, 1, buffer.data(), count);
    EXPECT_EQ(count, 1);
    return std::string(static_cast<const char*>(at), buffer.size());
  }

  // Every slot of an open file in record order, read one by one or (runs)
  // lent by GetRecsInPlace up to 50 at a time.
  static std::vector<std::string> Pass(keyed::DataFile& data, bool inPlace = false,
                                       bool runs = false) {
    std::vector<std::string> slots;
    const std::int32_t end = keyed::FileRecordCount(data);
    const auto size = static_cast<std::size_t>(data.RecordSize);
    for (std::int32_t r = 1; r < end;) {
      if (!runs) {
        slots.push_back(Read(data, r++, inPlace));
        continue;
      }
      std::string buffer(size, '\xEE');
      std::int32_t count = 0;
      const auto* at = static_cast<const char*>(
          keyed::GetRecsInPlace(data, r, std::min(50, end - r), buffer.data(), count));
      EXPECT_GE(count, 1);
      EXPECT_LE(count, std::min(50, end - r));
      if (count < 1) count = 1;
      for (std::int32_t i = 0; i < count; ++i) slots.emplace_back(at + i * size, size);
      r += count;
    }
    return slots;
  }

  // The slots straight from the file's bytes.
  std::vector<std::string> OnDisk(int recordSize) const {
    const std::string bytes = ReadFileIfAny("d.dat");
    std::vector<std::string> slots;
    for (std::size_t at = recordSize; at + recordSize <= bytes.size(); at += recordSize) {
      slots.push_back(bytes.substr(at, recordSize));
    }
    return slots;
  }
};

TEST_F(ReadAheadTest, PassDeliversEverySlotAsTheFileHoldsIt) {
  // Record sizes of both record sets and the extremes; counts around one
  // block (131 records of 498 bytes, 126 of 519, 4,681 of 14).
  const struct { int size; int count; } kCases[] = {
      {498, 1}, {498, 130}, {498, 131}, {498, 132}, {498, 400},
      {519, 126}, {519, 253}, {14, 4681}, {14, 4682}, {14, 10000},
  };
  for (const auto& c : kCases) {
    MakeData(c.size, c.count);
    const std::vector<std::string> expected = OnDisk(c.size);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.count));
    for (bool readOnly : {true, false}) {
      for (bool inPlace : {false, true}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.count) + " records" +
                     (readOnly ? ", read-only" : ", read-write") + (inPlace ? ", in place" : ""));
        keyed::SetReadOnly(readOnly);
        keyed::DataFile data;
        keyed::OpenFile(data, "d.dat", static_cast<std::int16_t>(c.size));
        ASSERT_TRUE(keyed::StatusOk);
        EXPECT_EQ(Pass(data, inPlace, inPlace), expected);
        // A second pass on the same handle, one by one, and reads out of order.
        EXPECT_EQ(Pass(data, inPlace), expected);
        for (int r : {c.count, 1, c.count / 2 + 1, c.count, 2 <= c.count ? 2 : 1}) {
          EXPECT_EQ(Read(data, r, inPlace), expected[static_cast<std::size_t>(r - 1)]) << "record " << r;
        }
        keyed::CloseFile(data);
        keyed::SetReadOnly(false);
      }
    }
  }
}

TEST_F(ReadAheadTest, InOrderReadsTakeOneReadPerBlockOnlyWhenReadOnly) {
  MakeData(498, 400);
  CountingFiles files;
  const platform::ScopedFileSystem installed(files);
  for (bool readOnly : {true, false}) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(readOnly ? "read-only" : "read-write") + (inPlace ? ", in place" : ""));
      keyed::SetReadOnly(readOnly);
      keyed::DataFile data;
      keyed::OpenFile(data, "d.dat", 498);
      files.reads = 0;
      Pass(data, inPlace);
      // 400 records of 498 bytes: four blocks of at most 131.
      EXPECT_EQ(files.reads, readOnly ? 4 : 400);
      files.reads = 0;
      Pass(data, inPlace, true);
      EXPECT_EQ(files.reads, readOnly ? 4 : 400);
      keyed::CloseFile(data);
    }
  }
}

TEST_F(ReadAheadTest, FileCutShortAfterOpenIsReportedAtTheFirstMissingRecord) {
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "GetRec");
    std::remove("KEYFILE.ERR");
    MakeData(498, 20);
    const std::string whole = ReadFileIfAny("d.dat");
    keyed::SetReadOnly(true);
    keyed::DataFile data;
    keyed::OpenFile(data, "d.dat", 498);
    // Records 1 to 10 remain; the handle still counts 20.
    WriteFile("d.dat", whole.substr(0, 11 * 498));
    for (std::int32_t r = 1; r <= 10; ++r) {
      EXPECT_EQ(Read(data, r, inPlace), whole.substr(static_cast<std::size_t>(r) * 498, 498)) << "record " << r;
    }
    ASSERT_TRUE(EndsInReport([&] { Read(data, 11, inPlace); }));
    const std::vector<std::string> lines = ErrorFileLines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[2], "Error 100: Disk read error");
    EXPECT_EQ(lines[5], "Record: 11");
    keyed::SetReadOnly(false);
  }
}

TEST_F(ReadAheadTest, NextPassSeesRecordsChangedOrAddedSinceTheLast) {
  // Within one block, and over two.
  for (int count : {100, 140}) {
    SCOPED_TRACE(std::to_string(count) + " records");
    MakeData(498, count);
    keyed::SetReadOnly(true);
    keyed::DataFile data;
    keyed::OpenFile(data, "d.dat", 498);
    ASSERT_EQ(Pass(data), OnDisk(498));
    // Another program rewrites two records and appends 60.
    std::string bytes = ReadFileIfAny("d.dat");
    bytes.replace(5 * 498, 498, Record(0xA5, 498));
    bytes.replace(static_cast<std::size_t>(count - 5) * 498, 498, Record(0xB6, 498));
    for (int i = 0; i < 60; ++i) bytes += Record(static_cast<std::uint8_t>(200 + i), 498);
    WriteFile("d.dat", bytes);
    std::vector<std::string> pass = Pass(data);
    ASSERT_EQ(pass.size(), static_cast<std::size_t>(count)) << "the open handle counts the records it had at open";
    EXPECT_EQ(pass[4], Record(0xA5, 498));
    EXPECT_EQ(pass[static_cast<std::size_t>(count - 6)], Record(0xB6, 498));
    keyed::CloseFile(data);
    keyed::OpenFile(data, "d.dat", 498);
    EXPECT_EQ(Pass(data), OnDisk(498));
    EXPECT_EQ(keyed::FileRecordCount(data), count + 61);
    keyed::CloseFile(data);
    keyed::SetReadOnly(false);
  }
}

TEST_F(ReadAheadTest, WriterReadsWhatAnotherHandleJustWrote) {
  MakeData(498, 20);
  keyed::DataFile reader, writer;
  keyed::OpenFile(reader, "d.dat", 498);
  keyed::OpenFile(writer, "d.dat", 498);
  std::string buffer(498, '\0');
  keyed::GetRec(reader, 1, buffer.data());
  keyed::GetRec(reader, 2, buffer.data());
  keyed::PutRec(writer, 3, Record(0x3C, 498).data());
  keyed::GetRec(reader, 3, buffer.data());
  EXPECT_EQ(buffer, Record(0x3C, 498));
  keyed::CloseFile(writer);
  keyed::CloseFile(reader);
}

}  // namespace
}  // namespace keyed_test
