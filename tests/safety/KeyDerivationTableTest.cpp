// One table of key texts of lengths 0, 14, 15, 16 and 20 in mixed case, run
// through every place that makes an index key: the entry programs' Add and
// Update (re-keying), the start-up recovery's rebuild, and the checker
// (repair::CheckDatabase and qelcheck). Each place must give exactly the
// keys written in the table, so that a derivation cut to another length or
// left in another case anywhere fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "entry/EntryConfig.h"
#include "hardware_db/HardwareConfig.h"
#include "hardware_db/HardwareDb.h"
#include "keyed/Verify.h"
#include "check/QelCheck.h"
#include "records/DatabaseLayout.h"
#include "repair/DatabaseCheck.h"
#include "repair/Recovery.h"
#include "software_db/SoftwareConfig.h"
#include "software_db/SoftwareDb.h"
#include "tests/entry/EntryTestSupport.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

// The code, department and ASDP number of one record hold `text` (the
// department and ASDP fields its first 15 characters, their length byte
// `text.size()` when longer: a damaged byte, taken as 15).
struct KeyRow {
  std::string text;
  std::string codeKey;   // CodeIndex: as stored, up to 20 characters
  std::string upperKey;  // NameIndex and AsdpIndex: the first 15, upper-cased
};

const KeyRow kRows[] = {
    {"", "", ""},
    {"mIxEd-cAsE-014", "mIxEd-cAsE-014", "MIXED-CASE-014"},
    {"mIxEd-cAsE-0015", "mIxEd-cAsE-0015", "MIXED-CASE-0015"},
    {"mIxEd-cAsE-00016", "mIxEd-cAsE-00016", "MIXED-CASE-0001"},
    {"mIxEd-cAsE-000000020", "mIxEd-cAsE-000000020", "MIXED-CASE-0000"},
};

// The rows the form can enter: Add and Update refuse an empty code,
// department or ASDP number.
constexpr std::size_t kFirstTypedRow = 1;

struct Program {
  const entry::EntryConfig& config;
  int (*run)();
};

const Program kPrograms[] = {{software_db::SoftwareConfig(), software_db::RunSoftwareDb},
                             {hardware_db::HardwareConfig(), hardware_db::RunHardwareDb}};

// The entries index `i` (0 code, 1 name, 2 ASDP) must hold when rows
// `first`.. are records 1, 2, ... in that order.
std::vector<std::pair<std::string, std::int32_t>> ExpectedEntries(int i, std::size_t first) {
  std::vector<std::pair<std::string, std::int32_t>> entries;
  std::int32_t number = 1;
  for (std::size_t r = first; r < std::size(kRows); ++r) {
    entries.emplace_back(i == 0 ? kRows[r].codeKey : kRows[r].upperKey, number++);
  }
  return entries;
}

void ExpectIndexesHoldTheTable(const records::DatabaseLayout& layout, std::size_t first) {
  for (int i = 0; i < 3; ++i) {
    const records::IndexLayout& index = layout.Indexes[i];
    EXPECT_EQ(keyed::CompareIndexWith(index.FileName, index.KeyLength, ExpectedEntries(i, first)),
              std::vector<std::string>{})
        << index.FileName;
  }
}

std::string Typed(const std::string& text, int width) { return text.substr(0, width); }

// The form keys of one row from TODAYS DATE: code, ASDP number, department.
std::map<int, std::string> RowFields(const entry::EntryConfig& config, const KeyRow& row) {
  const auto& form = config.Form;
  return {{config.CodePromptField, Typed(row.text, form[config.CodePromptField].Width)},
          {config.AsdpPromptField, Typed(row.text, form[config.AsdpPromptField].Width)},
          {config.DeptPromptField, Typed(row.text, form[config.DeptPromptField].Width)}};
}

TEST(KeyDerivationTable, EntryAddFilesTheTablesKeys) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.config.Layout->Title);
    entry_test::ProgramRun run;
    run.WriteConfig("KEY SITE", 1);
    run.Keys().PushKeys("A");
    for (std::size_t r = kFirstTypedRow; r < std::size(kRows); ++r) {
      entry_test::TypeRecord(run.Keys(), RowFields(program.config, kRows[r]));
    }
    run.Keys().PushKeys("\x1BQ");
    ASSERT_EQ(run.Run(program.run), 0);
    ExpectIndexesHoldTheTable(*program.config.Layout, kFirstTypedRow);
  }
}

TEST(KeyDerivationTable, EntryUpdateReKeysToTheTablesKeys) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.config.Layout->Title);
    entry_test::ProgramRun run;
    run.WriteConfig("KEY SITE", 1);
    const entry::EntryConfig& config = program.config;
    std::vector<entry::RecordBuffer> seeded;
    for (std::size_t r = kFirstTypedRow; r < std::size(kRows); ++r) {
      seeded.push_back(entry_test::MakeRecord(config, {{config.CodePromptField, "OLD" + std::to_string(r)},
                                                       {config.AsdpPromptField, "old"},
                                                       {config.DeptPromptField, "old"}}));
    }
    entry_test::SeedDatabase(config, seeded);
    for (std::size_t r = kFirstTypedRow; r < std::size(kRows); ++r) {
      run.Keys().PushKeys("FOLD" + std::to_string(r) + "\rU");
      entry_test::TypeRecord(run.Keys(), RowFields(config, kRows[r]));
      run.Keys().PushKeys("E");
    }
    run.Keys().PushKeys("Q");
    ASSERT_EQ(run.Run(program.run), 0);
    ExpectIndexesHoldTheTable(*config.Layout, kFirstTypedRow);
  }
}

// The data file of every row (records 1, 2, ...) written without the kit.
void WriteTableData(const records::DatabaseLayout& layout) {
  safety::Slots slots;
  for (const KeyRow& row : kRows) {
    repair::Bytes record = safety::MakeRecord(layout, row.text, row.text, row.text);
    for (const records::IndexLayout* index : {&layout.NameIndex(), &layout.AsdpIndex()}) {
      record[index->KeyField.Offset] = static_cast<unsigned char>(row.text.size());
    }
    slots.push_back(record);
  }
  safety::WriteDatabase(layout, slots);
}

// Index files holding the table's keys, made from the table alone.
void WriteTableIndexes(const records::DatabaseLayout& layout) {
  for (int i = 0; i < 3; ++i) {
    std::vector<keyed::IndexEntry> entries;
    for (const auto& [key, number] : ExpectedEntries(i, 0)) entries.push_back({key, number});
    keyed::SortEntries(&entries);
    const records::IndexLayout& index = layout.Indexes[i];
    test_support::WriteFile(index.FileName, safety::IndexImage(entries, index.KeyLength));
  }
}

TEST(KeyDerivationTable, RecoveryRebuildsTheTablesKeys) {
  for (const records::DatabaseLayout* layout : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    SCOPED_TRACE(layout->Title);
    test_support::CurrentTempDir dir("key-table");
    WriteTableData(*layout);
    for (const records::IndexLayout& index : layout->Indexes) std::remove(index.FileName.c_str());
    std::vector<std::string> notices;
    ASSERT_TRUE(repair::PrepareForWriting(*layout, &notices).Ready());
    repair::FinishWriting(*layout);
    EXPECT_EQ(notices.size(), 3u);
    ExpectIndexesHoldTheTable(*layout, 0);
  }
}

TEST(KeyDerivationTable, CheckerFindsTheTablesKeysSoundAndOthersNot) {
  for (const records::DatabaseLayout* layout : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    SCOPED_TRACE(layout->Title);
    test_support::CurrentTempDir dir("key-table");
    WriteTableData(*layout);
    WriteTableIndexes(*layout);
    const repair::DatabaseCheck check = repair::CheckDatabase(*layout);
    EXPECT_TRUE(check.Clean()) << ::testing::PrintToString(check.Problems());
    std::ostringstream out;
    EXPECT_EQ(check::RunQelCheck({dir.Path()}, out), check::kAllWell) << out.str();

    // The same keys in the case they were typed: no longer what the records give.
    std::vector<keyed::IndexEntry> typedCase;
    std::int32_t number = 1;
    for (const KeyRow& row : kRows) typedCase.push_back({row.text.substr(0, 15), number++});
    keyed::SortEntries(&typedCase);
    test_support::WriteFile(layout->NameIndex().FileName,
                      safety::IndexImage(typedCase, layout->NameIndex().KeyLength));
    EXPECT_TRUE(repair::CheckDatabase(*layout).Indexes[1].Mismatch);
  }
}

}  // namespace
