// qelcheck on sound, damaged and corrupted data sets: what it reports, that
// it changes nothing without --repair, and what --repair brings back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <map>
#include <dirent.h>
#include <random>
#include <set>
#include <sstream>

#include "keyed/KeyedFormat.h"
#include "check/QelCheck.h"
#include "repair/DatabaseCheck.h"
#include "tests/safety/Fixture.h"
#include "tests/safety/QelCheckRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

using repair::Bytes;
using test_support::ReadFileBytes;

using safety::RunTool;
using safety::ToolRun;

// Skipping names that begin with a dot drops the entries . and .. and with them any hidden file.
// The set keeps the names sorted, which the backup test below relies on when it picks the second
// of two added names.
std::set<std::string> Listing() {
  std::set<std::string> names;
  DIR* dir = opendir(".");
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') names.insert(e->d_name);
  }
  closedir(dir);
  return names;
}

// Two of these maps are equal when the directory holds the same names with the same bytes, so a
// single comparison catches a file added, removed or changed.
std::map<std::string, Bytes> Contents() {
  std::map<std::string, Bytes> out;
  for (const std::string& name : Listing()) out[name] = ReadFileBytes(name);
  return out;
}

// The last argument sets how often a slot is a deleted one: 150 slots with 4 give 150 / 4 = 37
// deleted and 113 in use, 90 slots with 5 give 18 and 72. The next test looks for these counts in
// the output, so a change here must be carried over there.
void WriteBoth() {
  safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), 150, 4));
  safety::WriteDatabase(records::HardwareLayout(), safety::SampleSlots(records::HardwareLayout(), 90, 5));
}

TEST(QelCheck, SoundDataSetIsAllWell) {
  test_support::CurrentTempDir dir;
  WriteBoth();
  auto before = Contents();
  ToolRun run = RunTool({dir.Path()});
  EXPECT_EQ(run.code, check::kAllWell) << run.output;
  EXPECT_NE(run.output.find("qelS.DAT: 113 records in use, 37 deleted"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("qel.DAT: 72 records in use, 18 deleted"), std::string::npos);
  EXPECT_NE(run.output.find("qelcheck: all is well"), std::string::npos);
  EXPECT_EQ(Contents(), before);
  run = RunTool({"--repair", dir.Path()});
  EXPECT_EQ(run.code, check::kAllWell) << run.output;
  EXPECT_EQ(Contents(), before) << "nothing to repair: nothing written";
}

TEST(QelCheck, DefaultsToTheCurrentDirectory) {
  test_support::CurrentTempDir dir;
  WriteBoth();
  Bytes data = ReadFileBytes("qel.DAT");
  // FreeCount is the 32-bit header field at offset 4. The chain itself stays whole, so the check
  // still counts 18 deleted records by following it and sets that against the 99 written here.
  keyed::format::EncodeFixed32(&data[4], 99);
  test_support::WriteFile("qel.DAT", data);
  ToolRun run = RunTool({});
  EXPECT_EQ(run.code, check::kProblems);
  EXPECT_NE(run.output.find("problem: qel.DAT: the header's FreeCount is 99 but the free chain "
                            "holds 18 records"),
            std::string::npos)
      << run.output;
}

TEST(QelCheck, UsageAndMissingDirectory) {
  EXPECT_EQ(RunTool({"--fix"}).code, check::kUsage);
  EXPECT_EQ(RunTool({"a", "b"}).code, check::kUsage);
  // A directory that cannot be entered gives the usage code, not the one for problems found.
  ToolRun run = RunTool({"/nonexistent/qel"});
  EXPECT_EQ(run.code, check::kUsage);
  EXPECT_NE(run.output.find("cannot enter /nonexistent/qel"), std::string::npos);
}

TEST(QelCheck, ReportsWithoutChangingAndRepairsWithBackups) {
  test_support::CurrentTempDir dir;
  WriteBoth();
  std::remove("qel.IXN");
  Bytes index = ReadFileBytes("qelS.IXC");
  // This index has pages of 1861 bytes (64 * 20 + 581, by the formula used further down), so
  // offset 3722 is the first byte of page 2, with the header as page 0.
  index[1861 * 2] ^= 0x80;  // an item count
  test_support::WriteFile("qelS.IXC", index);
  auto before = Contents();
  ToolRun run = RunTool({dir.Path()});
  EXPECT_EQ(run.code, check::kProblems);
  EXPECT_NE(run.output.find("problem: qel.IXN: the index file is missing"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("problem: qelS.IXC: page 2 claims"), std::string::npos) << run.output;
  EXPECT_EQ(Contents(), before) << "without --repair nothing changes";

  run = RunTool({"--repair", dir.Path()});
  EXPECT_EQ(run.code, check::kRepaired) << run.output;
  EXPECT_NE(run.output.find("repaired: qel.IXN was missing and has been rebuilt"), std::string::npos);
  EXPECT_NE(run.output.find("backup written: qelS.IXC.bak-"), std::string::npos);
  std::set<std::string> added;
  for (const std::string& name : Listing()) {
    if (!before.count(name)) added.insert(name);
  }
  ASSERT_EQ(added.size(), 2u);  // qel.IXN and one backup
  EXPECT_TRUE(added.count("qel.IXN"));
  // A dot sorts before a capital S, so qel.IXN comes first in the set and the backup second.
  std::string backup = *std::next(added.begin());
  EXPECT_EQ(backup.rfind("qelS.IXC.bak-", 0), 0u) << backup;
  // The stamp depends on the clock, so only its length is compared.
  EXPECT_EQ(backup.size(), std::string("qelS.IXC.bak-YYYYMMDD-HHMMSS").size());
  EXPECT_EQ(ReadFileBytes(backup), index);
  EXPECT_EQ(RunTool({dir.Path()}).code, check::kAllWell);
}

TEST(QelCheck, NoteOfAnUncleanEnd) {
  test_support::CurrentTempDir dir;
  WriteBoth();
  test_support::WriteFile("qelS.LCK", "");
  ToolRun run = RunTool({dir.Path()});
  EXPECT_EQ(run.code, check::kAllWell);
  EXPECT_NE(run.output.find("did not end normally (qelS.LCK was present)"), std::string::npos);
  EXPECT_TRUE(test_support::FileExists("qelS.LCK"));
  run = RunTool({"--repair", dir.Path()});
  EXPECT_EQ(run.code, check::kAllWell);
  EXPECT_FALSE(test_support::FileExists("qelS.LCK")) << "checked sound: no check needed at next start";
}

// The records in use whose bytes the damage left alone, by number.
std::map<std::int32_t, Bytes> IntactRecords(const Bytes& original, const Bytes& damaged, int size) {
  std::map<std::int32_t, Bytes> out;
  // Slot 0 is the header, so records are numbered from 1.
  for (std::size_t n = 1; (n + 1) * size <= original.size(); ++n) {
    const unsigned char* p = &original[n * size];
    // A link of zero marks a record in use; deleted slots are left out because they hold nothing
    // that a repair has to keep.
    if (keyed::format::DecodeFixed32(p) != 0) continue;
    // This test must come before the comparison, which would otherwise read past the end of a
    // shortened file. In a file cut to 2.5 record sizes, record 1 ends at 2 and is compared, while
    // record 2 ends at 3 and is left out.
    if ((n + 1) * size > damaged.size()) continue;
    if (!std::equal(p, p + size, &damaged[n * size])) continue;
    out[static_cast<std::int32_t>(n)] = Bytes(p, p + size);
  }
  return out;
}

// The function changes the bytes in place and may change their number. Where mustBeReported is
// false the check may find nothing wrong, and the run only has to end in one of the two expected
// codes.
struct Corruption {
  std::string file;
  std::string what;
  bool mustBeReported;
  std::function<void(Bytes&)> apply;
};

// Gives 14 + 1 + 24 + 6 = 45 corruptions for a file; for an index, recordSize is its page size.
// The generator is seeded with the file size, so equal sizes give equal positions and a failure
// can be repeated.
std::vector<Corruption> Corruptions(const std::string& file, std::size_t size, int recordSize) {
  std::vector<Corruption> out;
  for (int i = 0; i < 14; ++i) {
    out.push_back({file, "header byte " + std::to_string(i), true,
                   [i](Bytes& b) { b[i] ^= 0x80; }});
  }
  out.push_back({file, "header padding", true, [](Bytes& b) { b[20] ^= 0x01; }});
  std::mt19937 random(static_cast<unsigned>(size));
  for (int k = 0; k < 24; ++k) {
    // Offsets run from recordSize to size - 1, so a random flip cannot land in the header.
    std::size_t at = recordSize + random() % (size - recordSize);
    out.push_back({file, "bit flip at " + std::to_string(at), false,
                   [at](Bytes& b) { b[at] ^= 0x80; }});
  }
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{13},
                             static_cast<std::size_t>(recordSize), size / 2, size - 1}) {
    out.push_back({file, "truncated to " + std::to_string(length), true,
                   [length](Bytes& b) { b.resize(length); }});
  }
  return out;
}

TEST(QelCheck, CorruptionOfEachFileIsReportedAndRepaired) {
  int runs = 0, reported = 0, recordsBroughtBack = 0;
  for (const records::DatabaseLayout* layout : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    std::vector<std::pair<std::string, int>> files{{layout->DataFileName, layout->RecordSize}};
    // Index files come in pages, not records, and the page size follows from the key length: a key
    // of 20 bytes gives 1861.
    for (const auto& index : layout->Indexes) files.push_back({index.FileName, 64 * index.KeyLength + 581});
    for (const auto& [file, recordSize] : files) {
      std::size_t size;
      {
        // The corruptions are chosen from the file's size, so one data set is written just to
        // measure it.
        test_support::CurrentTempDir probe;
        WriteBoth();
        size = ReadFileBytes(file).size();
      }
      for (const Corruption& c : Corruptions(file, size, recordSize)) {
        SCOPED_TRACE(file + ": " + c.what);
        test_support::CurrentTempDir dir;
        WriteBoth();
        const Bytes originalData = ReadFileBytes(layout->DataFileName);
        Bytes bytes = ReadFileBytes(file);
        c.apply(bytes);
        test_support::WriteFile(file, bytes);
        // When an index was the file damaged, the data file on disk equals the original and all
        // its records in use count as intact.
        auto intact = IntactRecords(originalData, ReadFileBytes(layout->DataFileName), layout->RecordSize);

        // The local variable does not hide the namespace of the same name: before :: the compiler
        // looks only for namespaces, types and templates.
        ToolRun check = RunTool({dir.Path()});
        ++runs;
        ASSERT_TRUE(check.code == check::kAllWell || check.code == check::kProblems) << check.output;
        if (c.mustBeReported) {
          EXPECT_EQ(check.code, check::kProblems) << check.output;
        }
        if (check.code == check::kProblems) ++reported;
        ToolRun repair = RunTool({"--repair", dir.Path()});
        EXPECT_TRUE(repair.code == check::kAllWell || repair.code == check::kRepaired)
            << repair.output;
        EXPECT_EQ(RunTool({dir.Path()}).code, check::kAllWell);
        std::map<std::int32_t, Bytes> after;
        for (auto& [n, record] : safety::RecordsInUse(*layout)) after[n] = record;
        for (const auto& [n, record] : intact) {
          // Asserted first because after[n] would insert an empty record for a missing number.
          ASSERT_TRUE(after.count(n)) << "record " << n << " lost";
          EXPECT_EQ(after[n], record) << "record " << n << " changed";
          ++recordsBroughtBack;
        }
      }
    }
  }
  std::printf("corruption runs %d, reported %d, intact records kept %d\n", runs, reported,
              recordsBroughtBack);
}

}  // namespace
