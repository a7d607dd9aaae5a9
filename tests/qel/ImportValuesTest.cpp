// qel import on what values mean: dates and costs the sync tables cannot
// read, the order of slash dates, updates that change nothing, values a
// spreadsheet only wrote another way, codes alike but for case, serial
// numbers twice, and the formula guard of export --spreadsheet.
#include <gtest/gtest.h>

#include "records/SoftwareRecord.h"
#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"
#include "tests/qel/StoredFields.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

using qeltest::Qel;
using qeltest::StoredFields;

// Looks the field up by its name in the software layout and writes the text through that field's
// description. A name that matches no field leaves the record as it was and reports nothing, so a
// misspelt name shows only later, when a stored row differs from the expected one.
void SetField(safety::Bytes& record, std::string_view name, const std::string& text) {
  for (const records::Field& field : records::SoftwareLayout().Fields) {
    if (field.Name == name) records::SetFieldText(record.data(), field, text);
  }
}

// Two stored records, S-1 with a date, version, cost and serial number.
std::string MakeStoredDataSet() {
  // Each call makes a directory of its own, so an import run in one cannot disturb the data set
  // made by another call.
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  // WriteDatabase is given no path, so it has to be called from within InDirectory to reach this
  // data set.
  entry_test::InDirectory(dir, [] {
    safety::Bytes first = safety::MakeRecord(records::SoftwareLayout(), "S-1", "acct", "a-1");
    SetField(first, "TODAYS DATE", "7-FEB-2023");
    SetField(first, "VERSION NUMBER", "1.0");
    SetField(first, "TOTAL COST", "12.50");
    SetField(first, "SERIAL NUMBER", "SN-1");
    // S-2 has no date, version, cost or serial number, which gives the cases a stored row with
    // blanks to compare with. The ASDP numbers a-1 and b-2 matter to the dry run below, whose file
    // repeats them.
    safety::WriteDatabase(records::SoftwareLayout(),
                          {first, safety::MakeRecord(records::SoftwareLayout(), "S-2", "shipping", "b-2")});
  });
  return dir;
}

// The order here is the order of the parts between bars in the expected rows. ASDP NUMBER is not
// among them, so these rows do not show what an import stores there.
const std::vector<std::string> kShown = {"DEPT SER NUM", "DEPT", "TODAYS DATE", "VERSION NUMBER", "TOTAL COST",
                                         "SERIAL NUMBER"};
// Has to agree with MakeStoredDataSet. Cases that are refused, or that change nothing, expect
// exactly these rows; S-2 ends in four bars for its four blank fields.
const std::vector<std::string> kStoredBefore = {"S-1|acct|7-FEB-2023|1.0|12.50|SN-1", "S-2|shipping||||"};
const std::string kHeader = "DEPT SER NUM,DEPT,ASDP NUMBER,TODAYS DATE,TOTAL COST,SERIAL NUMBER\r\n";
// Ends the warning for a value that is stored all the same. Under --strict-values the same finding
// is a fault, without this ending and without "warning: " before it.
const std::string kSyncRefuses = " (kept as text; --strict-values refuses it)\n";

using Case = qeltest::ImportCase;

// A case gives, in order: its name, the text of in.csv, further arguments, the exit status, the
// standard output, the error output and the rows stored afterwards.
void RunCases(const std::vector<Case>& cases) { qeltest::RunImportCases(cases, MakeStoredDataSet, kShown); }

// Takes the rows by value, so kStoredBefore stays as it is for the next case. Nested calls append
// from the inside out: With(With(rows, S-3), S-4) expects S-3 before S-4, as the file has them.
std::vector<std::string> With(std::vector<std::string> rows, const std::string& added) {
  rows.push_back(added);
  return rows;
}

// 04/03/2025 can be read either way and draws no warning; 25/03/2025 can only be day first, as
// there is no month 25, and so draws the hint about the order. With --date-order dmy the first two
// parts change places and keep their digits: 25/3/2025 is stored as 3/25/2025. The last case turns
// 03/25/2025 into 25/03/2025, so one warning quotes the turned date and the other the date as the
// file has it.
TEST(QelImportValues, DatesAndCosts) {
  const std::string added1 = "Imported in.csv into the software database: 1 added, 0 updated\n";
  RunCases({
      {"values the sync cannot read are warned about", kHeader + "S-3,acct,c,soon,N/A,\r\n", {}, 0, added1,
       "warning: in.csv, line 2, column 4 (TODAYS DATE): \"soon\" is not a date the sync tables can read" +
           kSyncRefuses + "warning: in.csv, line 2, column 5 (TOTAL COST): \"N/A\" is not a cost the sync tables "
                          "can read" + kSyncRefuses,
       With(kStoredBefore, "S-3|acct|soon||N/A|")},
      {"and refused with --strict-values", kHeader + "S-3,acct,c,soon,5,\r\nS-4,acct,c,,N/A,\r\n",
       {"--strict-values"}, 2, "",
       "in.csv, line 2, column 4 (TODAYS DATE): \"soon\" is not a date the sync tables can read\n"
       "in.csv, line 3, column 5 (TOTAL COST): \"N/A\" is not a cost the sync tables can read\n"
       "qel import: 2 faults; nothing was imported\n",
       kStoredBefore},
      {"negative costs as spreadsheets write them", kHeader + "S-3,acct,c,,-$5,\r\nS-4,acct,c,,($5.00),\r\n",
       {"--strict-values"}, 0, "Imported in.csv into the software database: 2 added, 0 updated\n", "",
       With(With(kStoredBefore, "S-3|acct|||-$5|"), "S-4|acct|||($5.00)|")},
      {"day-first dates proved by the file", kHeader + "S-3,acct,c,04/03/2025,,\r\nS-4,acct,c,25/03/2025,,\r\n",
       {}, 0, "Imported in.csv into the software database: 2 added, 0 updated\n",
       "warning: in.csv, line 3, column 4 (TODAYS DATE): \"25/03/2025\" is not a date the sync tables can read" +
           kSyncRefuses +
           "warning: in.csv, line 3, column 4 (TODAYS DATE): 25/03/2025 puts the day first; --date-order dmy "
           "reads the slash dates of the file so\n",
       With(With(kStoredBefore, "S-3|acct|04/03/2025|||"), "S-4|acct|25/03/2025|||")},
      {"read day first with --date-order dmy, stored month first",
       kHeader + "S-3,acct,c,04/03/2025,,\r\nS-4,acct,c,25/3/2025,,\r\n", {"--date-order", "dmy", "--strict-values"},
       0, "Imported in.csv into the software database: 2 added, 0 updated\n", "",
       With(With(kStoredBefore, "S-3|acct|03/04/2025|||"), "S-4|acct|3/25/2025|||")},
      {"month-first dates proved against --date-order dmy", kHeader + "S-3,acct,c,03/25/2025,,\r\n",
       {"--date-order", "dmy"}, 0, added1,
       "warning: in.csv, line 2, column 4 (TODAYS DATE): \"25/03/2025\" is not a date the sync tables can read" +
           kSyncRefuses +
           "warning: in.csv, line 2, column 4 (TODAYS DATE): 03/25/2025 puts the month first; --date-order mdy "
           "reads the slash dates of the file so\n",
       With(kStoredBefore, "S-3|acct|25/03/2025|||")},
  });
}

TEST(QelImportValues, UpdatesThatChangeNothingOrOnlyTheFormat) {
  // There is no ASDP NUMBER column here. Updates of S-1 and S-2 do without it, but a new row such
  // as S-4 is refused for lacking it, and that one fault stops the whole import.
  const std::string header = "DEPT SER NUM,DEPT,TODAYS DATE,VERSION NUMBER,TOTAL COST\r\n";
  // Ends the line for a value that equals the stored one in meaning, such as 12.5 for 12.50 or
  // 02/07/23 for 7-FEB-2023. Such a value does not hold back a real change in its row: DEPT still
  // becomes Payroll. A row whose values all match as text is counted as unchanged instead, and a
  // file of only such rows ends with status 1.
  const std::string kept = " (the same value written another way)\n";
  RunCases({
      {"unchanged rows written nowhere", header + "S-1,acct,7-FEB-2023,1.0,12.50\r\nS-2,shipping,,,\r\n",
       {"--update"}, 1,
       "Nothing to import: in.csv changes nothing in the software database (0 added, 0 updated, 2 unchanged)\n", "",
       kStoredBefore},
      {"the dry run lists each row", header + "S-1,Payroll,7-FEB-2023,1.0,12.50\r\nS-2,shipping,,,\r\nS-4,acct,,,\r\n",
       {"--update", "--dry-run", "--db", "software"}, 2, "",
       "in.csv, line 4 (ASDP NUMBER): NO ASDP NUMBER entered\nqel import: 1 fault; nothing was imported\n",
       kStoredBefore},
      {"a value only written another way is kept, the rest applied",
       header + "S-1,Payroll,02/07/23,1,12.5\r\n", {"--update"}, 0,
       "Kept as stored: in.csv, line 2, column 3 (TODAYS DATE): 7-FEB-2023 \xE2\x86\x92 02/07/23" + kept +
           "Kept as stored: in.csv, line 2, column 4 (VERSION NUMBER): 1.0 \xE2\x86\x92 1" + kept +
           "Kept as stored: in.csv, line 2, column 5 (TOTAL COST): 12.50 \xE2\x86\x92 12.5" + kept +
           "qel import: 3 values only written another way kept as stored; --accept-reformatted writes them as the "
           "file has them (a spreadsheet keeps values as they are when the columns are opened as Text)\n"
           "Imported in.csv into the software database: 0 added, 1 updated\n",
       "", {"S-1|Payroll|7-FEB-2023|1.0|12.50|SN-1", "S-2|shipping||||"}},
      {"and written with --accept-reformatted", header + "S-1,acct,02/07/23,007,12.5\r\n",
       {"--update", "--accept-reformatted"}, 0, "Imported in.csv into the software database: 0 added, 1 updated\n",
       "warning: in.csv, line 2, column 3 (TODAYS DATE): \"02/07/23\" is not a date the sync tables can read" +
           kSyncRefuses,
       {"S-1|acct|02/07/23|007|12.5|SN-1", "S-2|shipping||||"}},
  });
  // What the dry run lists, row by row.
  const std::string dir = MakeStoredDataSet();
  // This file does have the ASDP numbers: a-1 and b-2 repeat what is stored, so DEPT is the only
  // difference in S-1 and S-2 has none, while S-4 is complete enough to be added.
  test_support::WriteFile(dir + "/in.csv", "DEPT SER NUM,DEPT,ASDP NUMBER\r\nS-1,Payroll,a-1\r\nS-2,shipping,b-2\r\n"
                                           "S-4,acct,d\r\n");
  const e2e::RunResult dry = Qel(dir, {"import", "in.csv", "--update", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  // "~" marks a row that would change, with the field's old and new value, "=" one that would not,
  // and "+" a new one. The bytes E2 86 92 are the arrow in UTF-8.
  EXPECT_EQ(dry.out, "~ S-1 DEPT: acct \xE2\x86\x92 Payroll\n= S-2\n+ S-4\n"
                     "Checked in.csv for the software database: 1 added, 1 updated, 1 unchanged (nothing written: "
                     "--dry-run)\n");
}

TEST(QelImportValues, CodesAlikeAndSerialNumbersTwice) {
  // The serial number is column 4 here, not column 6 as under kHeader.
  const std::string header = "DEPT SER NUM,DEPT,ASDP NUMBER,SERIAL NUMBER\r\n";
  const std::string strict = " (--strict refuses it)\n";
  // Kept without its ending, which the case adds. The code itself is stored as the file has it,
  // small letter and trailing blank included, beside S-1 and not in place of it.
  const std::string codeAlike = "warning: in.csv, line 2, column 1 (DEPT SER NUM): the code \"s-1 \" differs from "
                                "the stored S-1 only in case or blanks";
  RunCases({
      {"a code alike but for case and blanks", header + "s-1 ,acct,c,\r\n", {}, 0,
       "Imported in.csv into the software database: 1 added, 0 updated\n", codeAlike + strict,
       With(kStoredBefore, "s-1 |acct||||")},
      {"alike within the file", header + "S-7,acct,c,\r\ns-7,acct,c,\r\n", {}, 0,
       "Imported in.csv into the software database: 2 added, 0 updated\n",
       "warning: in.csv, line 3, column 1 (DEPT SER NUM): the code \"s-7\" differs from S-7 (line 2) only in case "
       "or blanks" + strict,
       With(With(kStoredBefore, "S-7|acct||||"), "s-7|acct||||")},
      {"a serial number stored already, and one twice in the file",
       header + "S-5,acct,c,SN-1\r\nS-6,acct,c,X-9\r\nS-8,acct,c,X-9\r\n", {}, 0,
       "Imported in.csv into the software database: 3 added, 0 updated\n",
       "warning: in.csv, line 2, column 4 (SERIAL NUMBER): SN-1 is the serial number of S-1 too" + strict +
           "warning: in.csv, line 4, column 4 (SERIAL NUMBER): X-9 is the serial number of S-6 too" + strict,
       With(With(With(kStoredBefore, "S-5|acct||||SN-1"), "S-6|acct||||X-9"), "S-8|acct||||X-9")},
      {"both refused with --strict", header + "s-1 ,acct,c,\r\nS-5,acct,c,SN-1\r\n", {"--strict"}, 2, "",
       "in.csv, line 2, column 1 (DEPT SER NUM): the code \"s-1 \" differs from the stored S-1 only in case or "
       "blanks\nin.csv, line 3, column 4 (SERIAL NUMBER): SN-1 is the serial number of S-1 too\n"
       "qel import: 2 faults; nothing was imported\n",
       kStoredBefore},
  });
}

// export --spreadsheet guards what a spreadsheet would evaluate; import
// takes exactly that guard off again.
TEST(QelImportValues, SpreadsheetExportGuardsFormulasAndComesBackTheSame) {
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  // The first four open with a character that starts a formula. The next two have apostrophes
  // before such a character, so they already look guarded; the last two need no guard, as no
  // formula character opens them or follows their leading apostrophe.
  const std::vector<std::string> titles = {"=SUM(A1:A2)", "+1", "-5", "@x", "'=y", "''+z", "'plain", "a=b"};
  entry_test::InDirectory(dir, [&] {
    safety::Slots slots;
    for (std::size_t i = 0; i < titles.size(); ++i) {
      safety::Bytes record = safety::MakeRecord(records::SoftwareLayout(), "S-" + std::to_string(i), "acct", "a");
      SetField(record, "SOFTWARE TITLE", titles[i]);
      slots.push_back(record);
    }
    safety::WriteDatabase(records::SoftwareLayout(), slots);
  });
  // File order keeps the rows as they were written, so the cells can be compared with the titles
  // by position.
  const std::string sheet = Qel(dir, {"export", "--db", "software", "--order", "file", "--spreadsheet"}).out;
  const std::string plain = Qel(dir, {"export", "--db", "software", "--order", "file"}).out;
  // The spreadsheet form opens with the UTF-8 byte order mark, ahead of the first column's name.
  ASSERT_TRUE(sheet.starts_with("\xEF\xBB\xBF" "TODAYS DATE,"));
  auto titlesIn = [](const std::string& csv) {
    std::vector<std::string> cells;
    // Starts after the header. The last row must end in CRLF too: without one, find gives npos,
    // and npos + 2 wraps round to 1, back near the start of the text.
    for (std::size_t at = csv.find("\r\n") + 2; at < csv.size(); at = csv.find("\r\n", at) + 2) {
      std::string line = csv.substr(at, csv.find("\r\n", at) - at);
      // Drops nine columns, which leaves the title first. Commas are counted without regard to
      // quotes, so no value up to and including the title may hold one.
      for (int i = 0; i < 9; ++i) line.erase(0, line.find(',') + 1);
      cells.push_back(line.substr(0, line.find(',')));
    }
    return cells;
  };
  EXPECT_EQ(titlesIn(sheet),
            (std::vector<std::string>{"'=SUM(A1:A2)", "'+1", "'-5", "'@x", "''=y", "'''+z", "'plain", "a=b"}));
  // The plain export leaves =SUM(A1:A2) bare but still adds an apostrophe to '=y. Import takes one
  // off before a formula character, so an unaltered '=y would come back as =y; written as ''=y it
  // comes back whole.
  EXPECT_EQ(titlesIn(plain),
            (std::vector<std::string>{"=SUM(A1:A2)", "+1", "-5", "@x", "''=y", "'''+z", "'plain", "a=b"}));
  // Both forms go through import into a data set of their own, and each has to give back both
  // exports byte for byte, whichever form it came from.
  for (const std::string* csv : {&sheet, &plain}) {
    const std::string target = entry_test::MakeDataSetDirectory("HOLLIS ANNEX", 2);
    test_support::WriteFile(target + "/in.csv", *csv);
    const e2e::RunResult run = Qel(target, {"import", "in.csv"});
    // Stops here if the import failed, since the exports compared next would then say nothing
    // about the guard.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Qel(target, {"export", "--db", "software", "--order", "file", "--spreadsheet"}).out, sheet);
    EXPECT_EQ(Qel(target, {"export", "--db", "software", "--order", "file"}).out, plain);
  }
}

}  // namespace
