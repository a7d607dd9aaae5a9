// The form, the key legend, field editing with F3, and adding records with
// their checks and category translation.
#include <cstring>
#include <string>

#include "platform/MemoryBackend.h"
#include "records/SoftwareRecord.h"
#include "tests/software_db/SoftwareFixture.h"

namespace software_test {
namespace {

using platform::MemoryBackend;

// Tests the form screen and the adding of records by queueing keys through keys() and checking the
// screen and the stored files. Checks handed to run.At run while RunProgram drives the program,
// once the keys queued before them have had their effect, so each block must push the keys that
// carry the run on towards Q. StoredRecords then reads back what reached the data file. Positions
// on the form count from the two constants here. ScreenText takes the row before the column, while
// AttrAt takes the column before the row.
constexpr int kFormLeft = 4;  // FormWindow's inner area starts at column 5
constexpr int kFormTop = 3;   // and row 4

// Copies the first sizeof record bytes into a typed record, so the buffer must be at least that
// long. The copy avoids reading raw bytes through a cast pointer.
records::SoftwareRecord AsSoftware(const entry::RecordBuffer& buffer) {
  records::SoftwareRecord record;
  std::memcpy(&record, buffer.data(), sizeof record);
  return record;
}

// Drops the record numbers but keeps the order in which RecordsInUse yields the records. Callers
// index the result in order of entry, so they depend on that order.
std::vector<records::SoftwareRecord> StoredRecords(const entry::EntryConfig& config) {
  std::vector<records::SoftwareRecord> records;
  for (const auto& [number, buffer] : entry_test::RecordsInUse(config)) {
    records.push_back(AsSoftware(buffer));
  }
  return records;
}

TEST_F(SoftwareTest, FormShowsEveryLabelBeforeItsBox) {
  run.At([&] {
    EXPECT_EQ(config.Form.size(), 22u);
    entry_test::ExpectFormDrawn(run, config);
    keys().PushKeys("Q");
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(SoftwareTest, FormFieldsLieAtTheirRecordOffsets) {
  // Both tables are indexed like config.Form. Each field takes its maximum length plus one byte: 4
  // + 11 + 1 = 16 is the next offset. The form order departs from the record order once: 308 comes
  // before 282, although 277 + 4 + 1 = 282 and 282 + 25 + 1 = 308.
  const int offsets[] = {4,   16,  28,  49,  65,  81,  97,  113, 124, 145, 166,
                         182, 208, 219, 225, 231, 277, 308, 282, 324, 380, 436};
  const int maxima[] = {11, 11, 20, 15, 15, 15, 15, 10, 20, 20, 15,
                        25, 10, 5,  5,  45, 4,  15, 25, 55, 55, 55};
  // Must stop the test on a mismatch, because the loop below indexes config.Form by the table
  // size.
  ASSERT_EQ(config.Form.size(), std::size(offsets));
  for (std::size_t i = 0; i < std::size(offsets); ++i) {
    EXPECT_EQ(config.Form[i].Field.Offset, offsets[i]) << i;
    EXPECT_EQ(config.Form[i].Field.MaxLength, maxima[i]) << i;
  }
  EXPECT_EQ(config.Form[16].Width, 3);  // REG SUBMITTED takes at most 3 on the form
  // The mark follows the last form field directly: 436 + 55 + 1 = 492.
  EXPECT_EQ(config.Layout->MarkField.Offset, 492);
  EXPECT_EQ(config.Layout->RecordSize, 498);
}

TEST_F(SoftwareTest, KeyLegendShowsGlyphsAndKeyColours) {
  keys().PushKeys("A");
  run.At([&] {
    EXPECT_EQ(run.ScreenText(23, 1, 80),
              "  \x11\xC4\xD9-Next Field  F2-Add Record   ESC-Exit  F3-Date   \x19-Next  "
              "\x18-Previous        ");
    EXPECT_EQ(run.ScreenText(24, 1, 80),
              "  \x1B-Cursor Left    \x1A-CursorRight   ^Y-Delete To EOL   DEL-Delete Char"
              "           ");
    struct Cell {
      int x, y;
      std::uint8_t attr;
    };
    // The cells sit on both sides of each colour change. In row 23 the glyphs fill columns 3 to 5
    // and the dash is in column 6; F2 fills columns 19 and 20 and its dash is in 21. Key names
    // have attribute 0x70, the rest of the legend 0x3F.
    for (const Cell& c : {Cell{1, 23, 0x3F}, Cell{3, 23, 0x70}, Cell{5, 23, 0x70},
                          Cell{6, 23, 0x3F}, Cell{19, 23, 0x70}, Cell{20, 23, 0x70},
                          Cell{21, 23, 0x3F}, Cell{80, 23, 0x3F}, Cell{3, 24, 0x70},
                          Cell{4, 24, 0x3F}, Cell{80, 24, 0x3F}}) {
      EXPECT_EQ(run.AttrAt(c.x, c.y), c.attr) << c.x << "," << c.y;
    }
    EXPECT_NE(run.ScreenText(1, 1, 80).find("QEL SOFTWARE DBASE PROGRAM"), std::string::npos);
    keys().PushKey(27);
    keys().PushKeys("Q");
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(SoftwareTest, F3FillsInTodaysDateOnlyInTheDateFields) {
  struct Case {
    int day;
    const char* text;
  };
  // A one-digit day gives 10 characters and a two-digit day fills all 11 of the field, so both
  // lengths of the date are covered.
  for (const Case& c : {Case{5, "5-MAR-2026"}, Case{15, "15-MAR-2026"}}) {
    SCOPED_TRACE(c.text);
    keys().SetNow({2026, 3, c.day, 10, 0, 0});
    keys().PushKeys("A");
    keys().PushExtended(MemoryBackend::kF3);  // TODAYS DATE: the date
    keys().PushKey(9);
    keys().PushExtended(MemoryBackend::kF3);  // DATE RECEIVED: the date, then replaced
    keys().PushKeys("Z\t");
    keys().PushKeys("SN");
    keys().PushExtended(MemoryBackend::kF3);  // elsewhere: nothing, cursor stays
    run.At([&] {
      // Pads the expected date with blanks and cuts it to the field's 11 columns, so the shorter
      // date is also checked for a blank after it.
      EXPECT_EQ(run.ScreenText(kFormTop + 2, kFormLeft + 15, 11), (c.text + std::string(11, ' ')).substr(0, 11));
      EXPECT_EQ(run.ScreenText(kFormTop + 3, kFormLeft + 16, 2), "SN");
      EXPECT_EQ(keys().CursorY(), kFormTop + 3);
      // Serial number, ASDP number and department are all filled in here, so no missing field
      // could be what keeps the record out; only Esc does.
      keys().PushKeys(std::string("Q") + "\tA1\tDEPT" + "\x1B");  // Esc: nothing stored
      keys().PushKeys("A");
      keys().PushExtended(MemoryBackend::kF3);
      // The day makes the serial numbers differ, SN5 and SN15. The files outlast each RunProgram,
      // so a repeated number would be refused as a duplicate in the second pass.
      keys().PushKeys("\t\tSN" + std::to_string(c.day) + "\tA1\tDEPT");
      keys().PushExtended(MemoryBackend::kF2);
      keys().PushKey(27);
      keys().PushKeys("Q");
    });
    EXPECT_EQ(RunProgram(), 0);
  }
  auto records = StoredRecords(config);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].TodaysDate.str(), "5-MAR-2026");
  EXPECT_EQ(records[1].TodaysDate.str(), "15-MAR-2026");
}

TEST_F(SoftwareTest, CursorKeysMoveBetweenFieldsAndEnterInTheLastFieldStores) {
  keys().PushKeys("A");
  keys().PushExtended(MemoryBackend::kUp);  // TODAYS DATE -> third SYS REQMTS line
  keys().PushKeys("line3");
  keys().PushExtended(MemoryBackend::kDown);  // -> TODAYS DATE
  keys().PushKeys("d0");
  keys().PushExtended(MemoryBackend::kUp);
  keys().PushKeys("\t");  // Tab in the last line wraps without ending the edit
  keys().PushKeys("\t\tSN1\tA1\tDEPT");
  // Enter moves on one field at a time: 17 presses lead from form index 4 to index 21, the last
  // field, where the next Enter has a different effect.
  for (int i = kDept; i < kSysReqmts3; ++i) keys().PushKeys("\r");
  run.At([&] {
    EXPECT_EQ(run.ScreenText(kFormTop + 16, kFormLeft + 14, 5), "line3");  // not stored yet
    EXPECT_EQ(keys().CursorY(), kFormTop + 16);
    keys().PushKeys("\r");  // Enter in the third SYS REQMTS line stores, like F2
    run.At([&] {
      EXPECT_EQ(run.ScreenText(2, 64, 15), "     1 record  ");
      EXPECT_EQ(run.ScreenText(kFormTop + 16, kFormLeft + 14, 5), "     ");
      EXPECT_EQ(keys().CursorX(), kFormLeft + 15);  // back in TODAYS DATE
      EXPECT_EQ(keys().CursorY(), kFormTop + 2);
      keys().PushKey(27);
      keys().PushKeys("Q");
    });
  });
  EXPECT_EQ(RunProgram(), 0);
  auto records = StoredRecords(config);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].TodaysDate.str(), "d0");
  EXPECT_EQ(records[0].SysReqmts3.str(), "line3");
  EXPECT_EQ(records[0].DeptSerNum.str(), "SN1");
}

TEST_F(SoftwareTest, NewRecordChecksShowTheirMessageAndReturnToTheField) {
  // Each case gives the typed fields, the message and the field the cursor returns to. The first
  // case lacks all three required fields and gets the serial number message, so that check comes
  // before the other two. Its cursor goes to the first field of the form, not to the serial
  // number.
  const entry_test::RejectedRecord cases[] = {
      {{}, " Error: No DEPARTMENT SERIAL NUMBER entered ", kTodaysDate},
      {Fields("DUP", "A9", "D9"), " Error: Duplicate DEPARTMENT SERIAL NUMBER ", kDeptSerNum},
      {{{kDeptSerNum, "N1"}, {kAsdpNumber, "A1"}}, " Error: No DEPARTMENT entered ", kDept},
      {{{kDeptSerNum, "N1"}, {kDept, "D1"}}, " Error:  NO ASDP NUMBER entered ", kAsdpNumber},
      {{{kDeptSerNum, "N1"}, {kDept, " "}}, " Error:  NO ASDP NUMBER entered ", kAsdpNumber},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Seeding again in each pass resets the database to the single DUP record, so the count of 1
    // below shows that the rejected record was not stored.
    Seed({Fields("DUP", "A0", "D0")});
    entry_test::ExpectRejected(run, config, c);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(entry_test::RecordsInUse(config).size(), 1u);
  }
}

TEST_F(SoftwareTest, StoredRecordsKeepTheirTextAndTranslateTheCategory) {
  struct Case {
    const char* category;
    const char* code;
  };
  // A category is translated only when written wholly in upper or wholly in lower case. Graphic,
  // Lang and the WP with a leading blank get an empty code, yet the record is still stored with
  // its text as typed.
  const Case cases[] = {{"graphic", "3"}, {"GRAPHIC", "3"}, {"Graphic", ""}, {"LANG", "5"},
                        {"wp", "1"},      {" WP", ""},       {"", ""},        {"other", "8"},
                        {"STATS", "7"},   {"Lang", ""}};
  keys().PushKeys("A");
  int n = 0;
  for (const Case& c : cases) {
    entry_test::TypeRecord(keys(), Fields("ab" + std::to_string(n), "x-17a", "acct",
                                          {{kCategory, c.category}}));
    ++n;
  }
  entry_test::TypeRecord(keys(), Fields("AB0", "X-17A", "ACCT"));  // another case: another code
  keys().PushKey(27);
  keys().PushKeys("Q");
  EXPECT_EQ(RunProgram(), 0);
  auto records = StoredRecords(config);
  ASSERT_EQ(records.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].category);
    EXPECT_EQ(std::int32_t{records[i].RecordStatus}, 0);  // a copy: the field is unaligned
    EXPECT_EQ(records[i].RecordMark.str(), "S ");
    EXPECT_EQ(records[i].Category.str(), cases[i].category);
    EXPECT_EQ(records[i].CategoryCode.str(), cases[i].code);
    EXPECT_EQ(records[i].Dept.str(), "acct");
    EXPECT_EQ(records[i].AsdpNumber.str(), "x-17a");
  }
  auto names = entry_test::IndexEntries("qelS.IXN", 20, 1);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front().first, "ACCT");
  auto asdp = entry_test::IndexEntries("qelS.ixA", 15, 1);
  ASSERT_FALSE(asdp.empty());
  EXPECT_EQ(asdp.front().first, "X-17A");
  // Ten cases and the AB0 record make 11 records. The data file is one record size longer than its
  // records, so 498 * 12 = 5976 bytes.
  EXPECT_EQ(entry_test::FileSize(run.Path("qelS.DAT")), 498u * (std::size(cases) + 2));
}

TEST_F(SoftwareTest, EscOnAHalfFilledFormStoresNothing) {
  Seed({Fields("S1", "A", "D")});
  keys().PushKeys("A");
  // Two tabs skip the date fields. The department is still missing when Esc comes, and the form
  // closes without any complaint about it.
  keys().PushKeys("\t\tNEW1\tA2");
  keys().PushKey(27);
  run.At([&] {
    EXPECT_EQ(run.ScreenText(2, 64, 15), "     1 record  ");
    EXPECT_EQ(run.ScreenText(kFormTop + 3, kFormLeft + 16, 4), "    ");  // form blanked
    keys().PushKeys("Q");
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(entry_test::RecordsInUse(config).size(), 1u);
}

}  // namespace
}  // namespace software_test
