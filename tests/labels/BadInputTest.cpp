// Every input qel labels refuses, each with its message and exit code, and
// nothing written: neither the output nor its .part copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/labels/LabelsFixture.h"
#include "tests/support/TempDir.h"

namespace labels_test {
namespace {

constexpr const char* kCafe = "CAF\x90-1";  // É in code page 437

// What the test puts at the -o path: nothing, in an empty directory that exists (kFile); nothing,
// and no parent directory either (kMissingDirectory); or a directory already made there
// (kDirectory).
enum class Output { kFile, kMissingDirectory, kDirectory };

// One refused command line with all that the run must show for it. Args leaves out -o, which the
// test appends.
struct BadCase {
  const char* Name;
  bool DataSet;  // false: a directory with no database
  std::vector<std::string> Args;
  Output Out;
  int Status;
  // The text without the "qel labels: " in front and the line end, both added by the test. Only
  // the first OUT is replaced, so no other message may hold these three capitals.
  std::string Message;  // OUT stands for the output path
};

// The status tells the kinds of refusal apart: 3 when no selection or more than one is given, 1
// when the selection or the directory yields no record, 2 for a code that does not fit its label
// or barcode, a wrong option value or an output that cannot be opened. The data set holds three
// software records and no hardware record, which EmptyDatabase needs. Many option cases use --all,
// which also selects the accented code; their messages therefore pin that a wrong option is
// reported before that code is.
const std::vector<BadCase> kCases = {
    {"CodeThatCode128CannotHold", true, {"--db", "software", "CAF\u00c9-1"}, Output::kFile, 2,
     "the software record \"CAF\u00c9-1\" cannot be a Code 128 barcode: it holds \"\u00c9\", which a scanner cannot "
     "type back (only ASCII letters, digits, blanks and signs); no labels written"},
    {"OneBadCodeStopsAll", true, {"--all"}, Output::kFile, 2,
     "the software record \"CAF\u00c9-1\" cannot be a Code 128 barcode: it holds \"\u00c9\", which a scanner cannot "
     "type back (only ASCII letters, digits, blanks and signs); no labels written"},
    {"LongestCodeBesideAQrCodeOnASmallLabel", true,
     {"QWERTYUIOPASDFGHJKLZ", "--url", "http://inv.example"}, Output::kFile, 2,
     "the label of the software record \"QWERTYUIOPASDFGHJKLZ\" does not fit the letter-3x10 label with a QR code "
     "beside its barcode: its barcode needs 46.6 mm across and has 42.2 mm (--barcode code128 or qr, or a larger "
     "label, would fit it); no labels written"},
    {"UnknownSheet", true, {"--all", "--sheet", "letter-4x20"}, Output::kFile, 2,
     "there is no label stock \"letter-4x20\" (there are: letter-3x10, letter-2x7, a4-3x8, a4-2x8, a4-2x4, "
     "roll-4x2)"},
    {"ZplOnASheet", true, {"--all", "--format", "zpl", "--sheet", "a4-3x8"}, Output::kFile, 2,
     "--format zpl prints on a roll of single labels, and a4-3x8 is a sheet (rolls: roll-4x2)"},
    {"SkipAWholeSheet", true, {"--all", "--skip", "30"}, Output::kFile, 2,
     "--skip 30: a letter-3x10 sheet has 30 labels (skip 0 to 29)"},
    {"SkipNegative", true, {"--all", "--skip", "-1"}, Output::kFile, 2,
     "--skip -1: a letter-3x10 sheet has 30 labels (skip 0 to 29)"},
    {"SkipOnARoll", true, {"--all", "--sheet", "roll-4x2", "--skip", "1"}, Output::kFile, 2,
     "--skip 1: a roll-4x2 roll has no used labels to skip"},
    {"OffsetTooLarge", true, {"--all", "--offset", "12,0"}, Output::kFile, 2,
     "--offset 12,0: give X,Y in millimetres, each between -10 and 10 (e.g. 1.5,-0.5)"},
    {"OffsetWithoutY", true, {"--all", "--offset", "1.5"}, Output::kFile, 2,
     "--offset 1.5: give X,Y in millimetres, each between -10 and 10 (e.g. 1.5,-0.5)"},
    {"UrlNotHttp", true, {"--all", "--url", "ftp://inv.example"}, Output::kFile, 2,
     "--url ftp://inv.example: give an http:// or https:// address without blanks"},
    {"UrlWithBlank", true, {"--all", "--url", "http://inv example"}, Output::kFile, 2,
     "--url http://inv example: give an http:// or https:// address without blanks"},
    {"UrlWithoutQrCode", true, {"--all", "--url", "http://inv.example", "--barcode", "code128"}, Output::kFile, 2,
     "--url puts a QR code on each label, and --barcode code128 asks for none (use --barcode both or qr)"},
    {"NoSelection", true, {}, Output::kFile, 3,
     "say which records get labels: --all, --dept NAME, --division NAME or their codes (one of them)"},
    {"TwoSelections", true, {"--all", "SW-1"}, Output::kFile, 3,
     "say which records get labels: --all, --dept NAME, --division NAME or their codes (one of them)"},
    {"DepartmentWithNoRecord", true, {"--db", "software", "--dept", "nowhere"}, Output::kFile, 1,
     "no record of the software database is of the department \"nowhere\": no labels written"},
    {"DivisionWithNoRecord", true, {"--division", "west"}, Output::kFile, 1,
     "no record is of the division \"west\": no labels written"},
    {"UnknownCode", true, {"SW-1", "ZZ-404"}, Output::kFile, 1, "no record has the code \"ZZ-404\": no labels written"},
    {"CodeOfTheOtherDatabase", true, {"--db", "hardware", "SW-1"}, Output::kFile, 1,
     "no record of the hardware database has the code \"SW-1\": no labels written"},
    {"EmptyDatabase", true, {"--db", "hardware", "--all"}, Output::kFile, 1,
     "there is no record of the hardware database: no labels written"},
    {"NoDatabaseHere", false, {"--all"}, Output::kFile, 1, "there is no database here (qelS.DAT, qel.DAT)"},
    {"NoSuchDatabaseHere", false, {"--db", "software", "--all"}, Output::kFile, 1,
     "there is no software database here (qelS.DAT)"},
    {"OutputInAMissingDirectory", true, {"SW-1"}, Output::kMissingDirectory, 2,
     "cannot write OUT: No such file or directory"},
    {"OutputIsADirectory", true, {"SW-1"}, Output::kDirectory, 2, "cannot write OUT: Is a directory"},
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

// Each case builds its own directories, so the cases can run alone and in any order. The whole of
// standard error is compared, so an extra warning fails a case as much as a wrong text does.
TEST_P(BadInput, SaysWhyAndWritesNothing) {
  const BadCase& c = GetParam();
  const std::string dir = c.DataSet ? MakeDataSet({kCafe, "QWERTYUIOPASDFGHJKLZ", "SW-1"}, {})
                                    : test_support::MakeTempDirectory("labels");
  // The output gets a directory apart from the databases, so that whatever is found in it
  // afterwards was left by the run or made by the lines below.
  const std::string outDir = test_support::MakeTempDirectory("labels");
  std::string out = outDir + "/labels.pdf";
  if (c.Out == Output::kMissingDirectory) out = outDir + "/missing/labels.pdf";
  if (c.Out == Output::kDirectory) std::filesystem::create_directory(out);
  std::vector<std::string> args = c.Args;
  args.insert(args.end(), {"-o", out});
  const e2e::RunResult run = Labels(dir, args);
  std::string message = c.Message;
  // For "cannot write OUT: Is a directory" the position is 13, and the three letters there give
  // way to the full temporary path, which is not known when the table is built.
  if (const std::size_t at = message.find("OUT"); at != std::string::npos) message.replace(at, 3, out);
  EXPECT_EQ(run.status, c.Status);
  EXPECT_EQ(run.err, "qel labels: " + message + "\n");
  EXPECT_EQ(run.out, "");
  // The path may exist only where the test itself made a directory of it.
  EXPECT_EQ(std::filesystem::exists(out), c.Out == Output::kDirectory);
  // An empty directory also rules out leftovers under other names, and a "missing" directory made
  // by the run. The kDirectory case is let off because labels.pdf is there from the start.
  EXPECT_TRUE(std::filesystem::is_empty(outDir) || c.Out == Output::kDirectory);
  // For kDirectory this is the check that sees a copy left beside the directory, as the one above
  // passes whatever is there.
  EXPECT_FALSE(std::filesystem::exists(out + ".part"));
}

// The name becomes the end of the test's name, as in
// Cases/BadInput.SaysWhyAndWritesNothing/UnknownSheet, so each has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The counterpart of CodeThatCode128CannotHold: the same record is accepted once no barcode is
// asked for. Without --url the symbol holds the bare code, and it reads back as UTF-8 although the
// record stores the code page 437 byte. Comparing the whole list also shows that no CODE-128
// symbol was printed.
TEST(LabelsOfCodes, AQrCodeHoldsWhatABarcodeCannot) {
  const std::string dir = MakeDataSet({kCafe}, {});
  const std::string pdf = test_support::MakeTempDirectory("labels") + "/labels.pdf";
  const e2e::RunResult run = Labels(dir, {"--all", "--barcode", "qr", "-o", pdf});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto pages = SymbolsOnPages(pdf);
  // Has to stop the test on failure, since the next line indexes the first page.
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], std::vector<std::string>{"QR-Code:CAF\u00c9-1"});
}

}  // namespace
}  // namespace labels_test
