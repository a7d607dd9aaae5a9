// A data file of more than 4 GiB (a sound header and a few records, then
// holes: slots of zeros, each a record in use with empty fields) under an
// address-space limit of 256 MB: qelcheck reads it in blocks and gives the
// right counts and problems; the entry program's start-up recovery checks it
// the same way and repairs it in blocks, keeping it sparse.
// qel import of a file larger than the memory a limit leaves ends with a
// line and exit code 2, whichever allocation fails.
// Built in the plain build only (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "keyed/KeyedFormat.h"
#include "records/DatabaseLayout.h"
#include "tests/e2e/Harness.h"
#include "tests/safety/Fixture.h"
#include "tests/support/SiteConfig.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLimit = "--as=268435456";  // 256 MB

// A data set in `dir` whose database of `layout` holds 5 records.
void WriteFiveRecords(const test_support::TempDir& dir, const records::DatabaseLayout& layout) {
  test_support::WriteSiteConfig(dir.Path(), "HUGE TEST", 1);
  const fs::path previous = fs::current_path();
  fs::current_path(dir.Path());
  safety::WriteDatabase(layout, safety::SampleSlots(layout, 5));
  fs::current_path(previous);
}

TEST(HugeDataFile, IsCheckedInBlocksUnderAMemoryLimit) {
  const records::DatabaseLayout& layout = records::SoftwareLayout();
  test_support::TempDir dir("huge");
  WriteFiveRecords(dir, layout);
  const std::uintmax_t records = (std::uintmax_t(46) << 27) / layout.RecordSize + 1;  // > 4.6 GiB
  fs::resize_file(dir.Path(layout.DataFileName), records * layout.RecordSize);
  ASSERT_GT(fs::file_size(dir.Path(layout.DataFileName)), std::uintmax_t(4) << 30);
  // Among the holes, beyond 4 GiB, one slot marked deleted (and not chained).
  const std::uintmax_t deleted = records - 1000;
  {
    std::fstream data(dir.Path(layout.DataFileName), std::ios::in | std::ios::out | std::ios::binary);
    data.seekp(static_cast<std::streamoff>(deleted * layout.RecordSize));
    data.write("\xFF\xFF\xFF\xFF", 4);
    ASSERT_TRUE(data.good());
  }
  // The last writer did not end through Quit: the next start checks.
  test_support::WriteFile(dir.Path(layout.MarkerFileName), std::string("killed\n"));

  const e2e::RunResult check =
      e2e::RunWithoutTerminal({"prlimit", kLimit, QELCHECK_PATH, dir.Path()}, dir.Path());
  EXPECT_EQ(check.status, 2) << check.out << check.err;
  const std::uintmax_t inUse = records - 2;  // the 5 records and every slot of zeros
  EXPECT_NE(check.out.find("  qelS.DAT: " + std::to_string(inUse) + " records in use, 1 deleted\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("problem: qelS.DAT: record " + std::to_string(deleted) +
                           " is marked deleted but is not in the free chain\n"),
            std::string::npos)
      << check.out;
  // Each index holds the 5 records' keys and lacks the rest: those with
  // duplicates list 20, then the count of the others; the code index can
  // file the empty key only once, for the lowest record.
  for (const records::IndexLayout& index : layout.Indexes) {
    SCOPED_TRACE(index.FileName);
    EXPECT_NE(check.out.find("  " + index.FileName + ": 5 keys, 1 level, 1 pages (0 free)\n"), std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("problem: " + index.FileName + ": lacks key \"\" of record 6\n"), std::string::npos)
        << check.out;
    EXPECT_EQ(check.out.find("problem: " + index.FileName + ": lacks key \"\" of record 7\n") == std::string::npos,
              !index.Duplicates)
        << check.out;
  }
  EXPECT_NE(check.out.find("problem: qelS.DAT: records 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 and " +
                           std::to_string(inUse - 5 - 10) +
                           " more have the same key \"\", which qelS.IXC can file only once (for record 6)\n"),
            std::string::npos)
      << check.out;
  const std::string more = "problem: ... and " + std::to_string(inUse - 5 - 20) + " more problems of this kind\n";
  std::size_t mores = 0;
  for (std::size_t at = check.out.find(more); at != std::string::npos; at = check.out.find(more, at + 1)) ++mores;
  EXPECT_EQ(mores, 2u) << check.out;
  EXPECT_EQ(check.out.find("not enough memory"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("hardware database (qel.DAT):"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("qelcheck: problems remain"), std::string::npos) << check.out;

  // More damage: a record in use beyond 4 GiB, the free count wrong, an
  // index missing. The entry program's start-up recovery repairs it all in
  // blocks under the same limit.
  const std::uintmax_t far = records - 2000;
  const repair::Bytes farRecord = safety::MakeRecord(layout, "FAR-1", "far dept", "far away");
  {
    std::fstream data(dir.Path(layout.DataFileName), std::ios::in | std::ios::out | std::ios::binary);
    data.seekp(static_cast<std::streamoff>(far * layout.RecordSize));
    data.write(reinterpret_cast<const char*>(farRecord.data()), static_cast<std::streamsize>(farRecord.size()));
    data.seekp(4);
    data.write("\x07\x00\x00\x00", 4);  // FreeCount
    ASSERT_TRUE(data.good());
  }
  fs::remove(dir.Path(layout.Indexes[1].FileName));
  e2e::Session session("exec prlimit " + std::string(kLimit) + " " + e2e::ShellQuote(SOFTWARE_DB_PATH),
                       {.directory = dir.Path()});
  const std::string notice = "Unclean end repaired: free chain and 3 indexes rebuilt, no record lost";
  ASSERT_TRUE(session.WaitForWords(notice, 120000)) << session.Screen();
  session.Type("Q");  // the notice goes
  ASSERT_TRUE(session.WaitForTextGone(notice)) << session.Screen();
  session.Type("Q");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Screen();
  EXPECT_FALSE(test_support::FileExists(dir.Path(layout.MarkerFileName)));
  EXPECT_EQ(fs::file_size(dir.Path(layout.DataFileName)), records * layout.RecordSize);
  struct stat st {};
  ASSERT_EQ(stat(dir.Path(layout.DataFileName).c_str(), &st), 0);
  EXPECT_LT(std::uintmax_t(st.st_blocks) * 512, std::uintmax_t(64) << 20) << "still sparse";
  {
    std::ifstream data(dir.Path(layout.DataFileName), std::ios::binary);
    data.seekg(static_cast<std::streamoff>(far * layout.RecordSize));
    repair::Bytes kept(farRecord.size());
    data.read(reinterpret_cast<char*>(kept.data()), static_cast<std::streamsize>(kept.size()));
    EXPECT_EQ(kept, farRecord) << "the record beyond 4 GiB is kept";
  }
  // Checked afterwards under the same limit, the rebuilt indexes (a key for
  // each of the 12 million records) walked page by page. What remains is
  // what no repair mends: the records of zeros share the empty code.
  const e2e::RunResult after =
      e2e::RunWithoutTerminal({"prlimit", kLimit, QELCHECK_PATH, dir.Path()}, dir.Path());
  EXPECT_EQ(after.status, 2) << after.out << after.err;
  const std::string counts = "  qelS.DAT: " + std::to_string(inUse) + " records in use, 1 deleted\n"
                             "  qelS.IXC: 7 keys, 1 level, 1 pages (0 free)\n";
  EXPECT_NE(after.out.find(counts), std::string::npos) << after.out;
  for (int i : {1, 2}) {
    EXPECT_NE(after.out.find("  " + layout.Indexes[i].FileName + ": " + std::to_string(inUse) + " keys, 4 levels"),
              std::string::npos)
        << after.out;
  }
  std::vector<std::string> problems;
  std::istringstream lines(after.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  problem: ", 0) == 0) problems.push_back(line);
  }
  EXPECT_EQ(problems, std::vector<std::string>{"  problem: qelS.DAT: records 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 and " +
                                               std::to_string(inUse - 16) +  // the 5, FAR-1 and the 10 named
                                               " more have the same key \"\", which qelS.IXC can file only once "
                                               "(for record 6)"});
}

// An index file larger than the memory limit (a sound tree of the 5 keys,
// then 150,000 empty pages in the free chain, each linking to the next) is
// walked page by page: qelcheck gives its counts and finds nothing wrong.
TEST(HugeIndexFile, IsWalkedPageByPageUnderAMemoryLimit) {
  const records::DatabaseLayout& layout = records::SoftwareLayout();
  const records::IndexLayout& index = layout.Indexes[1];
  test_support::TempDir dir("hugeindex");
  WriteFiveRecords(dir, layout);
  const std::size_t page = keyed::format::PageRecordSize(index.KeyLength);
  std::vector<unsigned char> image = test_support::ReadFileBytes(dir.Path(index.FileName));
  ASSERT_EQ(image.size(), 2 * page);  // the header and the root
  constexpr std::int32_t kFree = 150000;
  keyed::format::EncodeFixed32(&image[0], 2);
  keyed::format::EncodeFixed32(&image[4], kFree);
  {
    std::ofstream out(dir.Path(index.FileName), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    std::vector<unsigned char> free(page, 0);
    for (std::int32_t n = 2; n < 2 + kFree; ++n) {
      keyed::format::EncodeFixed32(free.data(), n + 1 < 2 + kFree ? n + 1 : -1);
      out.write(reinterpret_cast<const char*>(free.data()), static_cast<std::streamsize>(page));
    }
    ASSERT_TRUE(out.good());
  }
  ASSERT_GT(fs::file_size(dir.Path(index.FileName)), std::uintmax_t(256) << 20);

  const e2e::RunResult check =
      e2e::RunWithoutTerminal({"prlimit", kLimit, QELCHECK_PATH, dir.Path()}, dir.Path());
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("  " + index.FileName + ": 5 keys, 1 level, " + std::to_string(kFree + 1) +
                           " pages (" + std::to_string(kFree) + " free)\n"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("problem:"), std::string::npos) << check.out;
}

// A data file that is not too large to hold but more than the memory left
// allows: read a block at a time, as every data file is.
TEST(HugeDataFile, OneThatDoesNotFitIsCheckedInBlocksAfterAll) {
  const records::DatabaseLayout& layout = records::HardwareLayout();
  test_support::TempDir dir("toobig");
  WriteFiveRecords(dir, layout);
  const std::uintmax_t records = (std::uintmax_t(250) << 20) / layout.RecordSize;  // 250 MiB
  fs::resize_file(dir.Path(layout.DataFileName), records * layout.RecordSize);

  const e2e::RunResult check =
      e2e::RunWithoutTerminal({"prlimit", kLimit, QELCHECK_PATH, dir.Path()}, dir.Path());
  EXPECT_EQ(check.status, 2) << check.out << check.err;
  EXPECT_NE(check.out.find("  qel.DAT: " + std::to_string(records - 1) + " records in use, 0 deleted\n"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(check.out.find("not enough memory"), std::string::npos) << check.out;
}

// A data file small enough that its keys are sorted in memory, but whose
// keys the memory left cannot hold (2 million records, 64 MB of keys an
// index, under a 128 MB limit): the sort in memory fails, so it is checked
// in bounded memory after all.
TEST(HugeDataFile, OneWhoseKeysDoNotFitIsCheckedInBoundedMemoryAfterAll) {
  const records::DatabaseLayout& layout = records::HardwareLayout();
  test_support::TempDir dir("manykeys");
  WriteFiveRecords(dir, layout);
  const std::uintmax_t records = (std::uintmax_t(1000) << 20) / layout.RecordSize;  // 1000 MiB
  fs::resize_file(dir.Path(layout.DataFileName), records * layout.RecordSize);

  const e2e::RunResult check =
      e2e::RunWithoutTerminal({"prlimit", "--as=134217728", QELCHECK_PATH, dir.Path()}, dir.Path());
  EXPECT_EQ(check.status, 2) << check.out << check.err;
  EXPECT_NE(check.out.find("  qel.DAT: " + std::to_string(records - 1) + " records in use, 0 deleted\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("problem: qel.IXN: lacks key \"\" of record 6\n"), std::string::npos) << check.out;
  EXPECT_EQ(check.out.find("not enough memory"), std::string::npos) << check.out;
}

TEST(HugeImportFile, EndsWithALineUnderAMemoryLimit) {
  test_support::TempDir dir("hugeimport");
  test_support::WriteSiteConfig(dir.Path(), "HUGE TEST", 1);
  test_support::WriteFile(dir.Path("big.csv"), std::string());
  fs::resize_file(dir.Path("big.csv"), std::uintmax_t(300) << 20);  // 300 MiB of holes
  const std::string kOutOfMemory = "qel: not enough memory; nothing more was done\n";
  const std::string kCsvOutOfMemory =
      "qel import: big.csv, line 1: memory exhausted while increasing buffer size\n"
      "qel import: nothing was imported\n";
  for (int megabytes : {100, 150, 200, 256}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    const std::string limit = "--as=" + std::to_string(std::uint64_t(megabytes) << 20);
    const e2e::RunResult run =
        e2e::RunWithoutTerminal({"prlimit", limit, QEL_PATH, "import", "big.csv"}, dir.Path());
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(run.err == kOutOfMemory || run.err == kCsvOutOfMemory) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(dir.Path("qelS.DAT"))) << "nothing imported";
  }
}

}  // namespace
