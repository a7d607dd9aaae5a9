// qel import on files as Calc and Excel save them: delimiters, encodings,
// trailing empty rows, renamed and extra columns, JSON lines, faults
// grouped and capped, characters that code page 437 lacks.
#include <gtest/gtest.h>

#include "platform/Cp437Text.h"
#include "records/SoftwareRecord.h"
#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelData.h"
#include "tests/qel/QelRun.h"
#include "tests/qel/StoredFields.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

using qeltest::Qel;
using qeltest::StoredFields;

// The text as LibreOffice's "Unicode" CSV holds it: UTF-16 little-endian
// (the characters here are all in the Basic Multilingual Plane).
std::string Utf16Le(const std::string& utf8, bool byteOrderMark) {
  // The mark is U+FEFF with its low byte first. Without it the importer has to recognise UTF-16
  // from the text alone, which one of the cases relies on.
  std::string out = byteOrderMark ? "\xFF\xFE" : "";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    unsigned code = lead;
    std::size_t length = 1;
    // The larger bound is tested first because a three-byte lead is also above 0xC0. The input
    // must hold whole sequences of one to three bytes: a four-byte lead would be cut to three, and
    // a truncated one read past the end.
    if (lead >= 0xE0) {
      code = lead & 0x0F;
      length = 3;
    } else if (lead >= 0xC0) {
      code = lead & 0x1F;
      length = 2;
    }
    // Each continuation byte adds six bits. For C3 A9 the lead gives 3, and 3 * 64 + 0x29 is 0xE9;
    // for E2 82 AC the steps are 2, 0x82 and 0x20AC.
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    // Low byte first, so 0x20AC becomes AC 20. No surrogate pairs are made, so each code must fit
    // in 16 bits.
    out += static_cast<char>(code & 0xFF);
    out += static_cast<char>(code >> 8);
  }
  return out;
}

const std::string kHeader = "DEPT SER NUM,DEPT,ASDP NUMBER,SOFTWARE TITLE\r\n";
// The fields and order of the stored rows expected below, as in "S-1|acct|x". ASDP NUMBER is
// imported too but not compared.
const std::vector<std::string> kShown = {"DEPT SER NUM", "DEPT", "SOFTWARE TITLE"};

using Case = qeltest::ImportCase;

// The data set is made anew for each case, so the S-1 used in nearly all of them counts as added
// and never as an update of an earlier case's record.
void RunCases(const std::vector<Case>& cases) { qeltest::RunImportCases(cases, [] { return entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1); }, kShown); }

// Each row gives the file's bytes, extra arguments, exit status, standard output, standard error
// and the records stored afterwards. Status 0 means imported, 1 nothing to import, 2 faults in the
// file, and 3 a command line that does not settle the database.
TEST(QelSpreadsheetImport, FilesAsSpreadsheetsSaveThem) {
  // The whole output of a plain import of one record. Cases that add two records, skip rows or
  // print a notice first spell out or extend this text.
  const std::string imported1 = "Imported in.csv into the software database: 1 added, 0 updated\n";
  // Some literals are split, as in "\xAC" "5", because a hex escape takes every hex digit that
  // follows it and would swallow the 5. The transliteration counts are per character, not per row:
  // "Bj\xC3\xB8rn \xE2\x82\xAC" has two in one title, hence SOFTWARE TITLE: 2.
  RunCases({
      {"semicolons, as Calc and Excel write CSV in most European locales",
       "DEPT SER NUM;DEPT;ASDP NUMBER;SOFTWARE TITLE\r\nS-1;acct;a-1;\"Ledger; Deluxe, 2\"\r\n", {}, 0, imported1, "",
       {"S-1|acct|Ledger; Deluxe, 2"}},
      {"TAB-separated", "DEPT SER NUM\tDEPT\tASDP NUMBER\tSOFTWARE TITLE\nS-1\tacct\ta-1\tLedger, Deluxe\n", {}, 0,
       imported1, "", {"S-1|acct|Ledger, Deluxe"}},
      {"--delimiter obeyed over what the header suggests",
       "DEPT SER NUM;DEPT;ASDP NUMBER;SOFTWARE TITLE\r\nS-1;acct;a-1;x\r\n", {"--delimiter", ","}, 3, "",
       "qel import: the header does not tell which database the rows are for; name it with --db\n", {}},
      {"a quoted delimiter in a semicolon file",
       "DEPT SER NUM;DEPT;ASDP NUMBER;SOFTWARE TITLE\r\nS-1;acct;a-1;\"a;b\"\"c\"\r\n", {"--delimiter", ";"}, 0,
       imported1, "", {"S-1|acct|a;b\"c"}},
      {"Windows-1252, as Excel saves \"CSV (Comma delimited)\"",
       kHeader + "S-1,acct,a-1,Caf\xE9 Men\xFC\r\n", {"--encoding", "cp1252"}, 0, imported1, "",
       {"S-1|acct|Caf\xC3\xA9 Men\xC3\xBC"}},
      {"Windows-1252 read as UTF-8: the hint", kHeader + "S-1,acct,a-1,Caf\xE9\r\n", {}, 2, "",
       "in.csv, line 2, column 4 (SOFTWARE TITLE): the text is not valid UTF-8\n"
       "qel import: 1 fault; nothing was imported\n"
       "qel import: in.csv is not UTF-8; a spreadsheet saved on Windows as \"CSV\" is Windows-1252: try "
       "--encoding cp1252\n",
       {}},
      {"Latin-1", kHeader + "S-1,acct,a-1,\xC5se \xF1\r\n", {"--encoding", "latin1"}, 0, imported1, "",
       {"S-1|acct|\xC3\x85se \xC3\xB1"}},
      {"code page 437, the sites' own", kHeader + "S-1,acct,a-1,Caf\x82\r\n", {"--encoding", "cp437"}, 0,
       imported1, "", {"S-1|acct|Caf\xC3\xA9"}},
      {"UTF-16 with a byte-order mark (LibreOffice's \"Unicode\")",
       Utf16Le("DEPT SER NUM\tDEPT\tASDP NUMBER\tSOFTWARE TITLE\r\nS-1\tacct\ta-1\tCaf\xC3\xA9\r\n", true), {}, 0,
       imported1, "", {"S-1|acct|Caf\xC3\xA9"}},
      {"UTF-16 without one", Utf16Le(kHeader + "S-1,acct,a-1,Caf\xC3\xA9\r\n", false), {}, 0, imported1, "",
       {"S-1|acct|Caf\xC3\xA9"}},
      {"UTF-8 with a byte-order mark, CRLF, Excel's trailing empty rows",
       "\xEF\xBB\xBF" + kHeader + "S-1,acct,a-1,x\r\n,,,\r\n,,,\r\n", {}, 0,
       "Imported in.csv into the software database: 1 added, 0 updated, 2 empty rows skipped\n", "",
       {"S-1|acct|x"}},
      {"only empty rows", kHeader + ",,,\r\n", {}, 1, "Nothing to import: in.csv has no rows (1 empty row skipped)\n",
       "", {}},
      {"columns named as the sync tables and the form name them",
       "dept_ser_num,Dept:,asdp-number,Software_Title\r\nS-1,acct,a-1,x\r\n", {}, 0, imported1, "", {"S-1|acct|x"}},
      {"an extra column refused", "DEPT SER NUM,Colour,DEPT,ASDP NUMBER\r\nS-1,red,acct,a-1\r\n", {}, 2, "",
       "in.csv, line 1, column 2: the software records have no field \"Colour\"\n"
       "qel import: 1 fault; nothing was imported\n",
       {}},
      {"an extra column ignored", "DEPT SER NUM,Colour,DEPT,ASDP NUMBER\r\nS-1,red,acct,a-1\r\n",
       {"--ignore-unknown-columns"}, 0,
       "Ignored column 2 (\"Colour\"): no field of that name (--ignore-unknown-columns)\n" + imported1, "",
       {"S-1|acct|"}},
      {"JSON lines found by their content",
       "{\"DEPT SER NUM\":\"S-1\",\"DEPT\":\"acct\",\"ASDP NUMBER\":\"a-1\",\"SOFTWARE TITLE\":\"=1+2, \\\"x\\\"\"}\n"
       "{\"DEPT\":\"pay\",\"DEPT SER NUM\":\"S-2\",\"ASDP NUMBER\":\"b\",\"SOFTWARE TITLE\":\"'=y\"}\n",
       {}, 0, "Imported in.csv into the software database: 2 added, 0 updated\n", "",
       {"S-1|acct|=1+2, \"x\"", "S-2|pay|'=y"}},
      {"JSON lines with a key the first object lacks",
       "{\"DEPT SER NUM\":\"S-1\",\"DEPT\":\"acct\",\"ASDP NUMBER\":\"a-1\"}\n"
       "{\"DEPT SER NUM\":\"S-2\",\"DEPT\":\"acct\",\"ASDP\":\"a-1\"}\n",
       {"--json"}, 2, "",
       "qel import: in.csv, line 2: the key \"ASDP\" is not in the first object (line 1)\n"
       "qel import: nothing was imported\n",
       {}},
      {"JSON lines with a line that is no object",
       "{\"DEPT SER NUM\":\"S-1\",\"DEPT\":\"acct\",\"ASDP NUMBER\":\"a-1\"}\n[1]\n", {}, 2, "",
       "qel import: in.csv, line 2: not a JSON object on one line\nqel import: nothing was imported\n", {}},
      {"a character code page 437 lacks, written as letters",
       kHeader + "S-1,acct,a-1,Bj\xC3\xB8rn \xE2\x82\xAC" "5\r\nS-2,acct\xC3\x98,a-1,ok\r\n", {"--transliterate"}, 0,
       "Written as ASCII letters (no code in code page 437): DEPT: 1, SOFTWARE TITLE: 2\n"
       "Imported in.csv into the software database: 2 added, 0 updated\n",
       "", {"S-1|acct|Bjorn EUR5", "S-2|acctO|ok"}},
      {"a character no letters stand for, even with --transliterate",
       kHeader + "S-1,acct,a-1,\xE2\x9C\x88 Air\r\n", {"--transliterate"}, 2, "",
       "in.csv, line 2, column 4 (SOFTWARE TITLE): the character \xE2\x9C\x88 (U+2708) has no code in code page 437\n"
       "qel import: 1 fault; nothing was imported\n"
       "qel import: --transliterate writes the characters code page 437 lacks as ASCII letters (\xC3\xB8 as o, "
       "\xE2\x82\xAC as EUR)\n",
       {}},
  });
}

// One bad character down a long column is a short paragraph; the other
// faults keep their own paragraphs, in the order each was first found.
TEST(QelSpreadsheetImport, FaultsGroupedByReasonAndCapped) {
  // File and expected report are built side by side, so the line numbers in the report have to
  // allow for the odd row put in the middle.
  std::string content = kHeader;
  std::string expected;
  for (int i = 1; i <= 25; ++i) {
    const std::string code = "S-" + std::to_string(i);
    content += code + ",acct,a-1,Bj\xC3\xB8rn\r\n";
    if (i == 3) content += "S-x,,a,x\r\n";
  }
  // Only the first 20 faults of a kind are listed; the other 5 of the 25 are summed up in one
  // line.
  for (int i = 1; i <= 20; ++i) {
    const int line = i + 1 + (i > 3 ? 1 : 0);
    expected += "in.csv, line " + std::to_string(line) +
                ", column 4 (SOFTWARE TITLE): the character \xC3\xB8 (U+00F8) has no code in code page 437\n";
  }
  expected += "... and 5 more faults like the last\n"
              "in.csv, line 5, column 2 (DEPT): No DEPARTMENT entered\n"
              "qel import: 26 faults; nothing was imported\n"
              "qel import: --transliterate writes the characters code page 437 lacks as ASCII letters (\xC3\xB8 as "
              "o, \xE2\x82\xAC as EUR)\n";
  RunCases({{"25 rows with \xC3\xB8, one without a department", content, {}, 2, "", expected, {}}});
}

// What qel export --json writes, qel import reads back: the same bytes on
// the next export, every code page 437 character included.
TEST(QelSpreadsheetImport, JsonExportImportExportIsIdentical) {
  // The records go from one data set to another through the JSON files, and only the two exports
  // are compared. A character or field lost on the way in would show as a difference in the
  // second.
  const std::string source = entry_test::MakeDataSetDirectory("FERNGROVE DEPOT", 1);
  entry_test::InDirectory(source, [] {
    safety::WriteDatabase(records::SoftwareLayout(), qeltest::FullRecords(records::SoftwareLayout(), 40));
    safety::WriteDatabase(records::HardwareLayout(), qeltest::FullRecords(records::HardwareLayout(), 30));
  });
  const std::string first = test_support::MakeTempDirectory("e2e");
  ASSERT_EQ(Qel(source, {"export", "--json", "-o", first}).status, 0);
  const std::string target = entry_test::MakeDataSetDirectory("HOLLIS ANNEX", 2);
  for (const std::string db : {"software", "hardware"}) {
    // Neither --db nor --json is given, so import has to settle both the database and the format
    // without being told.
    const e2e::RunResult run = Qel(target, {"import", first + "/" + db + ".jsonl"});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const std::string second = test_support::MakeTempDirectory("e2e");
  ASSERT_EQ(Qel(target, {"export", "--json", "-o", second}).status, 0);
  for (const std::string db : {"software", "hardware"}) {
    const std::string bytes = test_support::ReadFile(first + "/" + db + ".jsonl");
    // Two exports that were both empty would be equal too; the size rules that out.
    EXPECT_GT(bytes.size(), 10000u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full; the
    // database's name is enough to find them.
    EXPECT_TRUE(test_support::ReadFile(second + "/" + db + ".jsonl") == bytes) << db;
  }
}

}  // namespace
