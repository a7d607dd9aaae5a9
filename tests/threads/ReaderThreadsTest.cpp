// Many readers at once, each on a thread of its own with a kit state of
// its own (ReaderKit), read one data file and its index while the
// program's default state rewrites the records beside them: every
// record each reader copies is whole, its StatusOk is its own, and the
// readers share no mutable state (built with ThreadSanitizer: QEL_TSAN).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "keyed/Keyed.h"
#include "keyed/ReaderKit.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kSize = 519;  // a record in eight crosses a page boundary
constexpr int kRecords = 400;
constexpr int kReaders = 8;
constexpr int kPasses = 40;          // per reader
constexpr int kRewriteRounds = 30;   // of every record, by the writer
constexpr std::uint8_t kKeyLength = 8;

// A record in version `fill`: the marker 0, then every byte `fill`.
std::string Record(std::uint8_t fill) {
  std::string bytes(kSize, static_cast<char>(fill));
  bytes.replace(0, 4, 4, '\0');
  return bytes;
}

std::string KeyOf(int n) {
  std::string key = std::to_string(n);
  return std::string(kKeyLength - key.size(), '0') + key;
}

bool Whole(const std::string& bytes) {
  for (std::size_t i = 5; i < bytes.size(); ++i) {
    if (bytes[i] != bytes[4]) return false;
  }
  return true;
}

struct ReaderTally {
  long Reads = 0;
  long Torn = 0;
  long Misses = 0;  // keys the reader's own index lookups did not find
  bool StatusKept = true;
};

// One reader: passes in file order, then a lookup of every key and a read
// of its record, all in its own state.
void Read(ReaderTally& tally) {
  keyed::ReaderKit kit;
  keyed::UseReaderKit use(kit);
  keyed::DataFile data;
  keyed::IndexFile index;
  keyed::OpenFile(data, "d.dat", kSize);
  keyed::ShareRecords(data);
  keyed::OpenIndex(index, "d.idx", kKeyLength, 0);
  keyed::ShareRecords(index.File);
  std::string bytes(kSize, '\0');
  for (int pass = 0; pass < kPasses; ++pass) {
    for (std::int32_t r = 1; r < keyed::FileRecordCount(data); ++r) {
      keyed::GetRec(data, r, bytes.data());
      ++tally.Reads;
      if (!Whole(bytes)) ++tally.Torn;
    }
    for (int n = 1 + pass % 7; n <= kRecords; n += 7) {
      std::int32_t record = 0;
      std::string key = KeyOf(n);
      keyed::FindKey(index, record, key);
      if (!keyed::StatusOk || record != n) {
        ++tally.Misses;
        continue;
      }
      keyed::GetRec(data, record, bytes.data());
      ++tally.Reads;
      if (!Whole(bytes)) ++tally.Torn;
    }
    // A key that is not there: this reader's StatusOk, false, stays so
    // whatever the others do.
    std::int32_t record = 0;
    std::string absent = "zzzzzzzz";
    keyed::FindKey(index, record, absent);
    if (keyed::StatusOk) tally.StatusKept = false;
    std::this_thread::yield();
    if (keyed::StatusOk) tally.StatusKept = false;
  }
  keyed::CloseIndex(index);
  keyed::CloseFile(data);
}

TEST(ReaderThreads, ManyReadersBesideAWriterEachCopyWholeRecords) {
  test_support::CurrentTempDir dir("readers");
  keyed::InitKit();
  keyed::DataFile data;
  keyed::IndexFile index;
  keyed::MakeFile(data, "d.dat", kSize);
  keyed::MakeIndex(index, "d.idx", kKeyLength, 0);
  for (int n = 1; n <= kRecords; ++n) {
    std::int32_t record = 0;
    keyed::AddRec(data, record, Record('a').data());
    std::string key = KeyOf(n);
    keyed::AddKey(index, record, key);
  }
  keyed::FlushFile(data);
  keyed::FlushIndex(index);
  keyed::ShareRecords(data);

  std::vector<ReaderTally> tallies(kReaders);
  std::vector<std::thread> readers;
  for (ReaderTally& tally : tallies) readers.emplace_back(Read, std::ref(tally));
  // The writer: the default state, on this thread, rewriting every record
  // in turn with the other version.
  for (int round = 0; round < kRewriteRounds; ++round) {
    const std::string version = Record(round % 2 == 0 ? 'b' : 'a');
    for (std::int32_t r = 1; r <= kRecords; ++r) keyed::PutRec(data, r, version.data());
  }
  EXPECT_TRUE(keyed::StatusOk) << "the writer's StatusOk is its own";
  for (std::thread& reader : readers) reader.join();

  for (const ReaderTally& tally : tallies) {
    EXPECT_GE(tally.Reads, long{kPasses} * kRecords);
    EXPECT_EQ(tally.Torn, 0);
    EXPECT_EQ(tally.Misses, 0);
    EXPECT_TRUE(tally.StatusKept);
  }
  keyed::CloseIndex(index);
  keyed::CloseFile(data);
}

}  // namespace
