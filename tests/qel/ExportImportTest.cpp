// qel export and qel import: the round trip, files as spreadsheets write
// them, bad files each with its message and nothing written, --update and
// --dry-run, and the writer lock beside the real software_db.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "records/SoftwareRecord.h"
#include "repair/DatabaseCheck.h"
#include "software_db/SoftwareConfig.h"
#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelData.h"
#include "tests/qel/QelRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

using qeltest::Qel;

// Binary mode keeps the line ends as the test spells them. The stream is a temporary, closed at
// the end of the statement, so the file is complete before qel reads it.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Takes the number of records for both databases. The writing is done inside the directory because
// WriteDatabase is given no path.
std::string MakeFullDataSet(int software, int hardware) {
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  entry_test::InDirectory(dir, [&] {
    safety::WriteDatabase(records::SoftwareLayout(), qeltest::FullRecords(records::SoftwareLayout(), software));
    safety::WriteDatabase(records::HardwareLayout(), qeltest::FullRecords(records::HardwareLayout(), hardware));
  });
  return dir;
}

// Gathers what the repair checks find in both databases, so an empty list means that data files
// and indexes agree. A database that is not there adds nothing, which the tests with only software
// records rely on.
std::vector<std::string> Problems(const std::string& dir) {
  std::vector<std::string> all;
  entry_test::InDirectory(dir, [&] {
    for (const records::DatabaseLayout* db : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
      for (const std::string& p : repair::CheckDatabase(*db).Problems()) all.push_back(p);
    }
  });
  return all;
}

// Exports a full set, imports it into an empty one, exports that again and compares the two
// exports byte for byte. The second format changes only the exports compared, since the import is
// from CSV in both rounds.
TEST(QelExportImport, RoundTripGivesTheSameBytes) {
  const std::string source = MakeFullDataSet(60, 45);
  for (const std::string format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> flags = format == "json" ? std::vector<std::string>{"--json"} : std::vector<std::string>{};
    const std::string first = test_support::MakeTempDirectory("e2e");
    // The output directory must stay at position 2, where it is replaced for the second export;
    // the format flag is therefore appended after it.
    std::vector<std::string> exportArgs{"export", "-o", first};
    exportArgs.insert(exportArgs.end(), flags.begin(), flags.end());
    ASSERT_EQ(Qel(source, exportArgs).status, 0);

    // Into an empty directory, from the CSV files.
    const std::string target = entry_test::MakeDataSetDirectory("HOLLIS ANNEX", 2);
    // A separate CSV export feeds the import, because in the JSON round the first export holds
    // .jsonl files.
    const std::string csvDir = test_support::MakeTempDirectory("e2e");
    ASSERT_EQ(Qel(source, {"export", "-o", csvDir}).status, 0);
    for (const std::string db : {"software", "hardware"}) {
      e2e::RunResult import = Qel(target, {"import", csvDir + "/" + db + ".csv"});
      ASSERT_EQ(import.status, 0) << import.err;
    }
    EXPECT_EQ(Problems(target), std::vector<std::string>{});
    const std::string second = test_support::MakeTempDirectory("e2e");
    exportArgs[2] = second;
    ASSERT_EQ(Qel(target, exportArgs).status, 0);
    const std::string ext = format == "json" ? ".jsonl" : ".csv";
    for (const std::string db : {"software", "hardware"}) {
      const std::string bytes = test_support::ReadFile(first + "/" + db + ext);
      // Guards the comparison below, which two empty or header-only files would pass as well.
      EXPECT_GT(bytes.size(), 10000u);
      EXPECT_EQ(test_support::ReadFile(second + "/" + db + ext), bytes) << db;
    }
  }
  // Every code 1..255 came through: the CSV shows them as UTF-8 glyphs.
  const std::string csv = Qel(source, {"export", "--db", "software", "--order", "file"}).out;
  // The glyphs stand for codes at the edges and for the awkward ones: 1, 10, 13, 127, 128, 255 and
  // 254. Codes 10 and 13 must come out as glyphs, for as raw bytes they would be line breaks
  // inside a value. The doubled quote shows that a stored quote was escaped.
  for (const char* glyph : {"\xE2\x98\xBA", "\xE2\x97\x99", "\xE2\x99\xAA", "\xE2\x8C\x82", "\xC3\x87",
                            "\xC2\xA0", "\xE2\x96\xA0", "\"\"", ","}) {
    EXPECT_NE(csv.find(glyph), std::string::npos) << glyph;
  }
}

// Uses a small hardware database whose file order differs from its key order, to pin down the
// exact header, the row order for each --order value, and the status and text when a database or
// an output directory is missing.
TEST(QelExport, HeaderOrdersAndOutputs) {
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  entry_test::InDirectory(dir, [] {
    // PP-9 comes first in the file, and the empty slot in the middle must show up in no export.
    // The ASDP numbers differ in case so that the sort rule can be seen.
    safety::Slots slots = {safety::MakeRecord(records::HardwareLayout(), "PP-9", "shipping", "Z-1"),
                           std::nullopt,
                           safety::MakeRecord(records::HardwareLayout(), "PP-1", "ACCT", "y-2")};
    safety::WriteDatabase(records::HardwareLayout(), slots);
  });
  // The header has 23 columns and these records fill the first three, so 20 empty values follow,
  // one comma before each.
  const std::string empty20 = ",,,,,,,,,,,,,,,,,,,,\r\n";
  const std::string header =
      "PLANT PROPERTY NUMBER,ASDP NUMBER,DEPT,DIVISION,TODAYS DATE,DATE RECEIVED,JON,DEDICATED SYSTEM,ITEM,"
      "MANUFACTURER,MODEL,SERIAL NUMBER,TOTAL COST,BUILDING NUMBER,ROOM NUMBER,PRIMARY USER,MAINTENANCE CONTRACT,"
      "LIFE CYCLE DATE,ASDP1,ASDP2,COMMENTS 1,COMMENTS 2,COMMENTS 3\r\n";
  // Without --order the rows come by property number, PP-1 before PP-9, although the file holds
  // them the other way round.
  EXPECT_EQ(Qel(dir, {"export", "--db", "hardware"}).out,
            header + "PP-1,y-2,ACCT" + empty20 + "PP-9,Z-1,shipping" + empty20);
  EXPECT_EQ(Qel(dir, {"export", "--db", "hardware", "--order", "file"}).out,
            header + "PP-9,Z-1,shipping" + empty20 + "PP-1,y-2,ACCT" + empty20);
  // y-2 comes before Z-1 only if case is ignored; by plain byte value the capital Z would sort
  // first.
  EXPECT_EQ(Qel(dir, {"export", "--db", "hardware", "--order", "asdp"}).out,
            header + "PP-1,y-2,ACCT" + empty20 + "PP-9,Z-1,shipping" + empty20);
  const std::string json = Qel(dir, {"export", "--db", "hardware", "--json", "--order", "department"}).out;
  EXPECT_TRUE(json.starts_with("{\"PLANT PROPERTY NUMBER\":\"PP-1\",\"ASDP NUMBER\":\"y-2\",\"DEPT\":\"ACCT\","
                               "\"DIVISION\":\"\","))
      << json;
  // One line for each record in use: JSON has no header line, and the empty slot adds none.
  EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 2);

  e2e::RunResult none = Qel(dir, {"export", "--db", "software"});
  // A database asked for by name and not found gives status 1. Without --db, as below, its absence
  // is just a line of output and the other database is still written with status 0.
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "qel export: there is no software database here (qelS.DAT)\n");
  const std::string out = test_support::MakeTempDirectory("e2e");
  e2e::RunResult both = Qel(dir, {"export", "-o", out});
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.out, "No software database here (qelS.DAT)\nWrote " + out + "/hardware.csv\n");
  // There is no software database here either, yet the message is about software.csv: the output
  // directory that does not exist is reported in place of the missing database.
  e2e::RunResult missing = Qel(dir, {"export", "-o", out + "/missing"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "qel export: cannot write " + out + "/missing/software.csv: No such file or directory\n");
}

TEST(QelExport, WorksOnAReadOnlyDataSet) {
  const std::string dir = MakeFullDataSet(5, 5);
  // Taken while the files are still writable, as the text the restricted run has to match.
  const std::string expected = Qel(dir, {"export", "--db", "software"}).out;
  // As an ordinary user, for whom the permissions count.
  ASSERT_EQ(std::system(("chmod -R a-w " + e2e::ShellQuote(dir) + " && chmod a+rx " + e2e::ShellQuote(dir)).c_str()), 0);
  // Switching to another user and clearing the groups needs root. Without the switch, root would
  // pass the permission bits and the test would prove nothing.
  e2e::RunResult run = e2e::RunWithoutTerminal(
      {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", QEL_PATH, "export", "--db", "software"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
  // Gives the owner write permission again, without which an ordinary user could not delete the
  // directory's files.
  std::system(("chmod -R u+w " + e2e::ShellQuote(dir)).c_str());
}

// A software file as a spreadsheet saves it: byte-order mark, CRLF, every
// value quoted where it must be, columns in its own order and case.
TEST(QelImport, SpreadsheetFile) {
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  // Covers blanks around a column name, a comma and doubled quotes inside quoted values, and an
  // empty line, which is skipped: four lines follow the header but three records are added.
  WriteText(dir + "/in.csv",
            "\xEF\xBB\xBF" "Software Title, dept ser num ,DEPT,ASDP Number,Category,Total Cost\r\n"
            "\"Ledger, Deluxe\",SW-1,acct,a-1,LANG,\"12,50\"\r\n"
            "\"The \"\"Plan\"\" Tool\",SW-2,Shipping,B-2,Stats,\r\n"
            "\r\n"
            "Caf\xC3\xA9 Menu,SW-3,acct,a-1,WP,\r\n");
  e2e::RunResult run = Qel(dir, {"import", "in.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Imported in.csv into the software database: 3 added, 0 updated\n");
  const auto stored = entry_test::RecordsInUseIn(dir, software_db::SoftwareConfig());
  ASSERT_EQ(stored.size(), 3u);
  // Finds the field by its offset in the record, so the checks below look at the stored bytes and
  // do not depend on qel's own export.
  auto field = [&](std::size_t i, std::uint16_t offset, std::uint8_t) {
    return std::string(records::FieldText(stored[i].second.data(), records::FieldAt(records::kSoftwareFields, offset)));
  };
  EXPECT_EQ(field(0, 145, 20), "Ledger, Deluxe");
  EXPECT_EQ(field(0, 208, 10), "12,50");
  EXPECT_EQ(field(1, 145, 20), "The \"Plan\" Tool");
  EXPECT_EQ(field(2, 145, 20), "Caf\x82 Menu");  // é is code 130
  // Derived as Add derives them: the mark, and the category code of LANG
  // (none for "Stats", which is neither all upper nor all lower case).
  EXPECT_EQ(field(0, 492, 2), "S ");
  EXPECT_EQ(field(0, 495, 2), "5");
  EXPECT_EQ(field(1, 495, 2), "");
  // WP is all upper case like LANG, and so gets a code as well.
  EXPECT_EQ(field(2, 495, 2), "1");
  EXPECT_EQ(Problems(dir), std::vector<std::string>{});
  // A search line gives the database, the record's key, its department and the field that matched.
  // The quotes appear as stored, not doubled as in CSV.
  EXPECT_EQ(Qel(dir, {"search", "plan"}).out, "software  SW-2  Shipping  SOFTWARE TITLE: The \"Plan\" Tool\n");
  // Case is ignored for the accented letters too (CAFÉ typed, café stored).
  EXPECT_EQ(Qel(dir, {"search", "CAF\xC3\x89"}).out,
            "software  SW-3  acct  SOFTWARE TITLE: Caf\xC3\xA9 Menu\n");
  // One letter more than the stored "Ledger" and nothing matches. Finding nothing is status 1,
  // while a request that cannot be carried out, like the two below, is status 2.
  const e2e::RunResult none = Qel(dir, {"search", "ledgers"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "qel search: no record holds \"ledgers\"\n");
  const e2e::RunResult empty = Qel(dir, {"search", ""});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "qel search: the text to find is empty (every record would match)\n");
  EXPECT_EQ(empty.out, "");
  const e2e::RunResult missing = Qel(dir, {"import", "missing.csv"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "qel import: cannot read missing.csv: No such file or directory\n");
}

// Runs one faulty file after another against a set that already holds OLD-1, and compares the
// whole error text, so a fault that is missed, added or reported in another order fails too.
TEST(QelImport, BadFilesAreReportedWithNothingWritten) {
  const std::string header = "DEPT SER NUM,DEPT,ASDP NUMBER,SOFTWARE TITLE\r\n";
  struct Case {
    std::string content;
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"", {}, "qel import: in.csv is empty: no header line\n"},
      {"DEPT,ASDP NUMBER\r\nacct,a\r\n", {"--db", "software"},
       "in.csv, line 1: the file has no column DEPT SER NUM\nqel import: 1 fault; nothing was imported\n"},
      {"DEPT,ASDP NUMBER\r\nacct,a\r\n", {},
       "qel import: the header does not tell which database the rows are for; name it with --db\n"},
      {"DEPT SER NUM,Colour,dept,DEPT\r\n", {},
       "in.csv, line 1, column 2: the software records have no field \"Colour\"\n"
       "in.csv, line 1, column 4: the column DEPT is there twice\n"
       "qel import: 2 faults; nothing was imported\n"},
      {header + "S-1,acct,a-1,\"Ledger\r\nDeluxe\"\r\nS-2,acct,a-1,ok\r\nS-3,acct,,x\r\n", {},
       "in.csv, line 2, column 4 (SOFTWARE TITLE): a line break, which a field cannot hold\n"
       "in.csv, line 5, column 3 (ASDP NUMBER): NO ASDP NUMBER entered\n"
       "qel import: 2 faults; nothing was imported\n"},
      {header + "S-1,acct,a-1,Ledger\r\nS-2,acct,a-1\r\nS-1,payroll,b,x\r\n,acct,a,x\r\nS-4,,a,x\r\n", {},
       "in.csv, line 3: 3 values where the header has 4 columns\n"
       "in.csv, line 4, column 1 (DEPT SER NUM): Duplicate DEPARTMENT SERIAL NUMBER (also on line 2)\n"
       "in.csv, line 5, column 1 (DEPT SER NUM): No DEPARTMENT SERIAL NUMBER entered\n"
       "in.csv, line 6, column 2 (DEPT): No DEPARTMENT entered\n"
       "qel import: 4 faults; nothing was imported\n"},
      {header + "S-1,acct,a-1,Ledger 2000 Professional Editi\r\nS-2,acct\xE2\x82\xAC,a,x\r\n", {},
       "in.csv, line 2, column 4 (SOFTWARE TITLE): 30 characters; the field holds at most 20\n"
       "in.csv, line 3, column 2 (DEPT): the character \xE2\x82\xAC (U+20AC) has no code in code page 437\n"
       "qel import: 2 faults; nothing was imported\n"
       "qel import: --transliterate writes the characters code page 437 lacks as ASCII letters (\xC3\xB8 as o, "
       "\xE2\x82\xAC as EUR)\n"},
      {header + "OLD-1,acct,a,x\r\n", {},
       "in.csv, line 2, column 1 (DEPT SER NUM): Duplicate DEPARTMENT SERIAL NUMBER (stored already; --update "
       "changes the stored record)\nqel import: 1 fault; nothing was imported\n"},
      {header + "S-1,acct,a-1,Led\"ger\r\n", {},
       "qel import: in.csv, line 2, column 4 (SOFTWARE TITLE): a quote where the format allows none (inside an unquoted value, or text "
       "after a closing quote)\nqel import: nothing was imported\n"},
      {header + "S-1,acct,a-1,\"Ledger\r\nS-2,acct,a,x\r\n", {},
       "qel import: in.csv, line 2, column 4 (SOFTWARE TITLE): a quoted value is never closed\nqel import: nothing was imported\n"},
      {header + "S-1,acct,a-1,bad \xFF byte\r\n", {},
       "in.csv, line 2, column 4 (SOFTWARE TITLE): the text is not valid UTF-8\n"
       "qel import: 1 fault; nothing was imported\n"
       "qel import: in.csv is not UTF-8; a spreadsheet saved on Windows as \"CSV\" is Windows-1252: try "
       "--encoding cp1252\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // Each case gets a new directory, so nothing carries over from the one before.
    const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
    entry_test::InDirectory(dir, [] {
      safety::WriteDatabase(records::SoftwareLayout(),
                            {safety::MakeRecord(records::SoftwareLayout(), "OLD-1", "acct", "z")});
    });
    WriteText(dir + "/in.csv", c.content);
    // Taken after in.csv is written, so the input file is part of both sides of the comparison.
    const auto before = entry_test::DirectoryContents(dir);
    std::vector<std::string> args{"import", "in.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    e2e::RunResult run = Qel(dir, args);
    // Status 3 is for the one case where the header does not tell the database and no --db was
    // given; its message names the option. Every other case ends with 2.
    EXPECT_EQ(run.status, c.args.empty() && c.err.find("--db") != std::string::npos ? 3 : 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(entry_test::DirectoryContents(dir), before);
  }
}

TEST(QelImport, UpdateChangesOnlyTheColumnsGivenAndDryRunWritesNothing) {
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  entry_test::InDirectory(dir, [] {
    safety::Bytes a = safety::MakeRecord(records::SoftwareLayout(), "S-1", "acct", "a-1");
    // A title that the import file has no column for. If the update blanked missing columns, the
    // export at the end would show it.
    records::SetFieldText(a.data(), records::SoftwareLayout().Fields[9], "Ledger");  // SOFTWARE TITLE
    safety::WriteDatabase(records::SoftwareLayout(),
                          {a, safety::MakeRecord(records::SoftwareLayout(), "S-2", "shipping", "b-2")});
  });
  // The lines here end in a bare LF, unlike the CRLF files above, and are read just the same.
  WriteText(dir + "/in.csv", "DEPT SER NUM,DEPT\nS-1,Payroll\nS-3,acct\n");
  e2e::RunResult dry = Qel(dir, {"import", "--update", "--dry-run", "in.csv"});
  // S-3 is new and has no ASDP NUMBER column: Add's check refuses it.
  EXPECT_EQ(dry.status, 2);
  // The message has a line but no column number, because the file has no such column. S-1 lacks it
  // too, but is stored already and keeps its value.
  EXPECT_EQ(dry.err, "in.csv, line 3 (ASDP NUMBER): NO ASDP NUMBER entered\nqel import: 1 fault; nothing was imported\n");
  WriteText(dir + "/in.csv", "DEPT SER NUM,DEPT,asdp number\nS-1,Payroll,a-1\nS-3,acct,c-3\n");
  const auto before2 = entry_test::DirectoryContents(dir);
  dry = Qel(dir, {"import", "--update", "--dry-run", "in.csv"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  // A tilde marks a changed record with its old and new value, a plus a new one. The ASDP number
  // a-1 given for S-1 equals the stored one, so it is not listed as a change.
  EXPECT_EQ(dry.out,
            "~ S-1 DEPT: acct \xE2\x86\x92 Payroll\n+ S-3\n"
            "Checked in.csv for the software database: 1 added, 1 updated (nothing written: --dry-run)\n");
  EXPECT_EQ(entry_test::DirectoryContents(dir), before2);

  // The same command without --dry-run must reach the same counts, so that the preview can be
  // relied on.
  e2e::RunResult run = Qel(dir, {"import", "--update", "in.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Imported in.csv into the software database: 1 added, 1 updated\n");
  EXPECT_EQ(Problems(dir), std::vector<std::string>{});  // the name index re-keyed for Payroll
  // Department order puts acct before Payroll before shipping, so case is ignored; by byte value
  // the capital P would come first.
  const std::string csv = Qel(dir, {"export", "--db", "software", "--order", "department"}).out;
  // Skips n line ends, so 0 is the header and 1 the first record. The line must exist: a failed
  // find plus 2 wraps round to position 1.
  const auto line = [&](int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) at = csv.find("\r\n", at) + 2;
    return csv.substr(at, csv.find("\r\n", at) - at);
  };
  EXPECT_EQ(line(1), ",,S-3,c-3,acct,,,,,,,,,,,,,,,,,");
  EXPECT_EQ(line(2), ",,S-1,a-1,Payroll,,,,,Ledger,,,,,,,,,,,,");  // the title kept
  EXPECT_EQ(line(3), ",,S-2,b-2,shipping,,,,,,,,,,,,,,,,,");
}

// Beside the real software_db: import is refused; export and search work.
TEST(QelImport, RefusedWhileSoftwareDbHasTheDatabaseOpen) {
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  entry_test::InDirectory(dir, [] {
    safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), 3));
  });
  WriteText(dir + "/in.csv", "DEPT SER NUM,DEPT,ASDP NUMBER\nS-1,acct,a-1\n");
  e2e::Session program("exec " + e2e::ShellQuote(SOFTWARE_DB_PATH), {.directory = dir});
  // The count on the screen shows that software_db has the database open, so what follows runs
  // beside its lock.
  ASSERT_TRUE(program.WaitForText("    3 records")) << program.Screen();
  e2e::RunResult exported = Qel(dir, {"export", "--db", "software", "--order", "department"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  // The header and three records.
  EXPECT_EQ(std::count(exported.out.begin(), exported.out.end(), '\n'), 4);
  EXPECT_EQ(Qel(dir, {"search", "c0002"}).out, "software  C0002  Shipping  DEPT SER NUM: C0002\n");
  // Taken while software_db is running, so that anything it created on starting is on both sides.
  const auto before = entry_test::DirectoryContents(dir);
  e2e::RunResult run = Qel(dir, {"import", "in.csv"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "qel import: refused: The software database (qelS.DAT) is in use by software_db (process " +
                         std::to_string(program.ProgramPid()) + ")\nqel import: nothing was imported\n");
  EXPECT_EQ(entry_test::DirectoryContents(dir), before);
  program.Type("Q");
  EXPECT_EQ(program.WaitForExit(), 0);
  // The same file is imported once the program has ended, so the lock was the one reason for the
  // refusal.
  EXPECT_EQ(Qel(dir, {"import", "in.csv"}).status, 0);
  EXPECT_EQ(Problems(dir), std::vector<std::string>{});
}

}  // namespace

namespace {

// A data file whose header names another record size: the kit's fatal
// report, as qel gives it, for a command that reads and one that writes.
TEST(QelKeyedFileError, EndsTheCommandWithTheKitsReport) {
  const std::string dir = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  entry_test::InDirectory(dir, [] {
    safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), 5));
    std::string bytes = test_support::ReadFile("qelS.DAT");
    // Byte 12 is the low byte of the record size: 498 is 0x01F2, and F0 in its place makes 0x01F0,
    // which is 496.
    bytes[12] = '\xF0';  // record size 496
    test_support::WriteFile("qelS.DAT", bytes);
  });
  WriteText(dir + "/in.csv", "DEPT SER NUM,DEPT,ASDP NUMBER\nS-1,acct,a-1\n");
  const std::string report =
      "qel: keyed file error 1003: Data File created with different record size (KEYFILE.ERR describes it); "
      "nothing more was done (qel check says what is damaged)\n";
  // Reads just the four database files and not the whole directory, because a failing command is
  // expected to add KEYFILE.ERR there.
  auto databaseFiles = [&] {
    std::string all;
    for (const char* name : {"qelS.DAT", "qelS.IXC", "qelS.IXN", "qelS.ixA"}) all += test_support::ReadFile(dir + "/" + name);
    return all;
  };
  const std::string before = databaseFiles();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"search", "x"},
                                               std::vector<std::string>{"export", "--db", "software"},
                                               std::vector<std::string>{"export", "-o", "."},
                                               std::vector<std::string>{"import", "in.csv"}}) {
    e2e::RunResult run = Qel(dir, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, report);
    EXPECT_EQ(run.out, "");
    // Matters for the export into the current directory: stopping halfway must not leave its
    // partial output file behind.
    EXPECT_FALSE(test_support::FileExists(dir + "/software.csv.part"));
    EXPECT_NE(test_support::ReadFile(dir + "/KEYFILE.ERR").find("Error 1003"), std::string::npos);
    // Removed so that the next command has to write the report itself and cannot pass on this one.
    std::filesystem::remove(dir + "/KEYFILE.ERR");
    // Compared inside EXPECT_TRUE so that a failure prints the short text and not the binary
    // contents of four files.
    EXPECT_TRUE(databaseFiles() == before) << "the files were changed";
  }
}

}  // namespace
