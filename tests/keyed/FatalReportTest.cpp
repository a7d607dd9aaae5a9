// The fatal error report: KEYFILE.ERR line by line, the error window, the
// wait for a key, the exit code; the kit's own error codes; read-only mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "keyed/FatalReport.h"
#include "keyed/Keyed.h"
#include "keyed/Verify.h"
#include "platform/Console.h"
#include "tests/support/FaultFiles.h"
#include "tests/support/WholeFiles.h"
#include "tests/keyed/KeyedFixture.h"
#include "tests/keyed/ThrowingReport.h"

namespace keyed_test {
namespace {

using Lines = std::vector<std::string>;

// Runs an action that ends in a fatal report, then checks the traces it leaves: the lines of
// KEYFILE.ERR and the contents, tones, keys and cursor of the in-memory screen.
class FatalReportTest : public KitTest {
 protected:
  // Leaves a closed file with the header and `records` identical records, so a test can open it
  // again under a different size or mode.
  void MakeDataFile(const std::string& name, std::int16_t size, int records) {
    keyed::DataFile data;
    keyed::MakeFile(data, name, size);
    std::int32_t n = 0;
    for (int i = 0; i < records; ++i) keyed::AddRec(data, n, Record(1, size).data());
    keyed::CloseFile(data);
  }
  // The inner area of the error window starts at screen column 7, row 19.
  std::string WindowText(int row, int column, int length) const {
    // Maps a 1-based position inside the window to the screen: row 2, column 2 is screen row 20,
    // column 8, which is index 7 in the row's string.
    return backend_.Row(18 + row).substr(static_cast<std::size_t>(6 + column - 1),
                                         static_cast<std::size_t>(length));
  }
  // Must agree with the clock the fixture sets. Minutes, seconds and hours carry no leading zeros,
  // and two spaces stand before the time.
  const std::string kStamp = "Keyed File Fatal Error generated at  9:5:7 12/22/2026";
};

TEST_F(FatalReportTest, RecordSizeMismatchReportsThrough1003) {
  MakeDataFile("qel.DAT", 519, 2);
  keyed::DataFile data;
  // The size passed to OpenFile is compared with the one stored in the header. Here 519 was stored
  // and 498 is asked for, which is fatal, unlike a missing file, which only clears StatusOk.
  ASSERT_TRUE(EndsInReport([&] { keyed::OpenFile(data, "qel.DAT", 498); }));
  EXPECT_EQ(ErrorFileLines(),
            (Lines{kStamp, "", "Error 1003: Data File created with different record size", "", "File: qel.DAT",
                   "Record: 0", "", "Error occured in procedure/function OpenFile"}));
  // The window, its texts, the beep; then row 24 cleared, cursor at (1, 24).
  EXPECT_NE(backend_.Row(18).find(" Keyed File Error "), std::string::npos);
  const std::string shown = "1003: Data File created with different record size";
  EXPECT_EQ(WindowText(2, 2, static_cast<int>(shown.size())), shown);
  EXPECT_EQ(WindowText(4, 15, 36), "See KEYFILE.ERR for more information");
  // This cell is the first character of the message, at inner row 2, column 2. Attribute 0x0F is
  // bright white on black.
  EXPECT_EQ(backend_.Attr(8, 20), 0x0F);
  ASSERT_FALSE(backend_.Tones().empty());
  EXPECT_EQ(backend_.Tones().front(), (platform::MemoryBackend::Tone{220, 200}));
  // One key was waiting in the queue, and the report must have taken it before it ended.
  EXPECT_EQ(backend_.KeysLeft(), 0u) << "waited for one key";
  EXPECT_EQ(backend_.CursorX(), 1);
  EXPECT_EQ(backend_.CursorY(), 24);
  // Bit 0x08 is the bright bit of the text colour. It must be off again, or the bright colour of
  // the window would carry over to text written later.
  EXPECT_EQ(platform::TextAttribute() & 0x08, 0);
}

TEST_F(FatalReportTest, KitCodesAndTheirOperations) {
  MakeDataFile("d.dat", 30, 3);
  {
    keyed::IndexFile index;
    keyed::MakeIndex(index, "i.ix", 20, 0);
    keyed::CloseIndex(index);
  }
  struct Case {
    const char* what;
    std::function<void()> action;
    Lines tail;  // from line 3 on
  };
  // The cases share these two handles, so their order matters. The last case reports d.dat because
  // the record size case before it was the last to use `data` with that name.
  keyed::DataFile data;
  keyed::IndexFile index;
  std::string buffer(30, '\0');
  const Case cases[] = {
      {"index key length", [&] { keyed::OpenIndex(index, "i.ix", 15, 0); },
       {"Error 1004: Index File created with different key or page size", "", "File: i.ix", "Record: 0", "",
        "Error occured in procedure/function OpenIndex"}},
      {"read beyond the end",
       [&] {
         keyed::OpenFile(data, "d.dat", 30);
         // With three records plus the header the count is 4, and valid numbers end at 3. Record 4
         // is thus the first one past the end.
         keyed::GetRec(data, keyed::FileRecordCount(data), buffer.data());
       },
       {"Error 100: Disk read error", "", "File: d.dat", "Record: 4", "",
        "Error occured in procedure/function GetRec"}},
      {"record size too big", [&] { keyed::MakeFile(data, "e.dat", 520); },
       {"Error 1000: Record size is greater than MaxDataRecSize", "", "File: e.dat", "Record: 0", "",
        "Error occured in procedure/function MakeFile"}},
      {"record size too small", [&] { keyed::OpenFile(data, "d.dat", 13); },
       {"Error 1001: Record size is too small", "", "File: d.dat", "Record: 0", "",
        "Error occured in procedure/function OpenFile"}},
      {"key too long", [&] { keyed::MakeIndex(index, "j.ix", 21, 0); },
       {"Error 1002: Key length is greater than MaxKeyLen", "", "File: j.ix", "Record: 0", "",
        "Error occured in procedure/function MakeIndex"}},
      {"closed handle", [&] { keyed::GetRec(data, 1, buffer.data()); },
       {"Error 103: File not open", "", "File: d.dat", "Record: 1", "",
        "Error occured in procedure/function GetRec"}},
  };
  for (const Case& c : cases) {
    FreshKit();
    ASSERT_TRUE(EndsInReport(c.action)) << c.what;
    Lines lines = ErrorFileLines();
    ASSERT_GE(lines.size(), 2u) << c.what;
    // The stamp and the blank line after it are the same for all cases, so the comparison starts
    // at the third line.
    EXPECT_EQ(Lines(lines.begin() + 2, lines.end()), c.tail) << c.what;
  }
  // The size is checked before the file is created. Otherwise a refused MakeFile would leave an
  // empty e.dat or wipe an existing one.
  EXPECT_FALSE(FileExists("e.dat")) << "a refused size creates nothing";
}

TEST_F(FatalReportTest, ReducedVariantHasOneTextAndNoOperationLines) {
  MakeDataFile("qel.DAT", 519, 1);
  FreshKit(keyed::ReportVariant::kReduced);
  keyed::DataFile data;
  ASSERT_TRUE(EndsInReport([&] { keyed::OpenFile(data, "qel.DAT", 498); }));
  // The reduced report ends after the record line, six lines in place of eight. The code is then
  // the only thing in the error line that tells errors apart, since the text is shared.
  EXPECT_EQ(ErrorFileLines(), (Lines{kStamp, "", "Error 1003: Rebuild with error texts enabled for debugging info.",
                                     "", "File: qel.DAT", "Record: 0"}));
  EXPECT_EQ(WindowText(2, 2, 58), "1003: Rebuild with error texts enabled for debugging info.");
}

TEST_F(FatalReportTest, ReportWithoutFileEndsAfterLineFour) {
  FreshKit(keyed::ReportVariant::kReduced);
  // With an empty file name the File and Record lines are both left out, and the reduced report
  // stops after the blank line that follows the error.
  ASSERT_TRUE(EndsInReport([] { keyed::RaiseFatal(1005, "", 0); }));
  EXPECT_EQ(ErrorFileLines(), (Lines{kStamp, "", "Error 1005: Rebuild with error texts enabled for debugging info.", ""}));
  FreshKit(keyed::ReportVariant::kFull);
  ASSERT_TRUE(EndsInReport([] { keyed::RaiseFatal(1005, "", 0); }));
  // The full report still adds a blank line and the operation line. RaiseFatal is called directly
  // here, outside any file operation, so the name at the end of that line is empty.
  EXPECT_EQ(ErrorFileLines(), (Lines{kStamp, "", "Error 1005: Not enough memory for page stack", "", "",
                                     "Error occured in procedure/function "}));
}

// The kit does its part (the other files written back and closed,
// KEYFILE.ERR) before the presenter runs, hands it the variant's text, and
// is ready for the next report however the presenter ended.
TEST_F(FatalReportTest, PresenterRunsAfterTheKitsPart) {
  struct Case {
    keyed::ReportVariant variant;
    std::string text;
  };
  for (const Case& c : {Case{keyed::ReportVariant::kFull, ": Disk write error"},
                        Case{keyed::ReportVariant::kReduced, ": Rebuild with error texts enabled for debugging info."}}) {
    // A presenter that throws brings control back to the test, which can then look at the handles
    // and files as the kit left them.
    keyed::InitKit(ThrowingReports(c.variant));
    MakeDataFile("d.dat", 20, 1);
    keyed::DataFile data;
    keyed::OpenFile(data, "d.dat", 20);
    std::int32_t n = 0;
    keyed::AddRec(data, n, Record(2, 20).data());
    // Record 2 is added and deleted again. Memory now has FreeHead 2 and FreeCount 1, while the
    // header on disk still shows an empty chain, and this is the difference the next check relies
    // on.
    keyed::DeleteRec(data, n);
    ASSERT_NE(keyed::VerifyDataFile("d.dat", 20), Lines{}) << "the header on disk lags behind";
    // Removed so that an error file found later can only come from the reports below.
    std::remove("KEYFILE.ERR");
    // The second round shows that a presenter leaving by an exception doesn't block the next
    // report, for instance by leaving the kit marked as busy reporting.
    for (int report = 0; report < 2; ++report) {
      try {
        keyed::RaiseFatal(101, "x.dat", 3);
        FAIL() << "the presenter was not called";
      } catch (const FatalReported& reported) {
        EXPECT_EQ(reported.Code, 101);
        EXPECT_EQ(reported.Text, c.text);
        // The flag was noted when the presenter ran, so it proves the order: first the error file,
        // then the presenter.
        EXPECT_TRUE(reported.ErrorFileWritten);
      }
    }
    EXPECT_EQ(data.Os, nullptr) << "written back and closed before the presenter";
    // The file verifies now, so closing it during the report also wrote the changed header.
    EXPECT_EQ(keyed::VerifyDataFile("d.dat", 20), Lines{});
    EXPECT_EQ(ErrorFileLines().at(2), "Error 101" + c.text);
  }
}

// A kit started without a presenter ends the program at once after its
// part: no window, no wait, exit code 0.
TEST_F(FatalReportTest, WithoutPresenterTheProgramEndsAtOnce) {
  // Starting the kit again without arguments takes away the presenter the fixture had installed.
  keyed::InitKit();
  ASSERT_TRUE(EndsInReport([] { keyed::RaiseFatal(2, "", 0); }));
  EXPECT_EQ(ErrorFileLines().at(2), "Error 2: File not found");
  // The fixture's queued key is still there. This is the counterpart of the tests with a
  // presenter, where none is left.
  EXPECT_EQ(backend_.KeysLeft(), 1u) << "no key was waited for";
  EXPECT_EQ(backend_.Row(18).find("Keyed File Error"), std::string::npos);
  EXPECT_TRUE(backend_.Tones().empty());
}

// A start-up sets every switch afresh: read-only mode and the reduced
// variant of an earlier start-up are gone.
TEST_F(FatalReportTest, StartUpSetsEverySwitchAfresh) {
  keyed::InitKit(ThrowingReports(keyed::ReportVariant::kReduced));
  keyed::SetReadOnly(true);
  // This second start names neither a variant nor read-only mode, so both must fall back to their
  // defaults and not keep the values set just above.
  keyed::InitKit(ThrowingReports());
  EXPECT_FALSE(keyed::ReadOnly());
  keyed::DataFile data;
  keyed::MakeFile(data, "d.dat", 20);
  EXPECT_TRUE(keyed::StatusOk) << "writable again";
  keyed::CloseFile(data);
  try {
    // Asking for 21 where the header says 20 is an easy way to force a report and so see which
    // variant is in force.
    keyed::OpenFile(data, "d.dat", 21);
    FAIL() << "no report";
  } catch (const FatalReported& reported) {
    EXPECT_EQ(reported.Text, ": Data File created with different record size");
  }
  // The operation line appears only in the full variant, so it is a second sign that the reduced
  // one is gone.
  EXPECT_EQ(ErrorFileLines().back(), "Error occured in procedure/function OpenFile");
}

TEST_F(FatalReportTest, CodeWithoutTextShowsTheCodeAlone) {
  ASSERT_TRUE(EndsInReport([] { keyed::RaiseFatal(1010, "x.dat", 7); }));
  const Lines lines = ErrorFileLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Error 1010");
  // The fifth character must be a blank: a code without a text is shown without the colon that
  // otherwise follows it.
  EXPECT_EQ(WindowText(2, 2, 5), "1010 ");
}

TEST_F(FatalReportTest, ErrorFileThatCannotBeCreatedIsSaidInTheWindow) {
  test_support::FaultFiles files;
  // Only the creation of the error file fails; all other file calls still reach the real files.
  files.FailCreate("KEYFILE.ERR", platform::dos::kAccessDenied);
  const platform::ScopedFileSystem installed(files);
  ASSERT_TRUE(EndsInReport([] { keyed::RaiseFatal(101, "d.dat", 3); }));
  EXPECT_FALSE(FileExists("KEYFILE.ERR"));
  // This message has 39 characters and starts at column 14, where the usual 36-character one
  // starts at column 15.
  EXPECT_EQ(WindowText(4, 14, 39), "Could not create error file KEYFILE.ERR");
  // The wait for a key still takes place, so the user gets to read that there is no error file.
  EXPECT_EQ(backend_.KeysLeft(), 0u);
}

// A full disk: the report is not written, and no empty or partial
// KEYFILE.ERR, nor its temporary, is left behind; an older report stays.
TEST_F(FatalReportTest, ErrorFileOnAFullDiskLeavesNothingHalfWritten) {
  // The first round has no earlier report and must end with no file at all. The second has one and
  // must end with that file unchanged.
  for (const bool older : {false, true}) {
    if (older) test_support::WriteFile("KEYFILE.ERR", std::string("older report\r\n"));
    test_support::FaultFiles files;
    // The report goes into a temporary file first, so the fault is aimed at that name. KEYFILE.ERR
    // itself is not touched unless the temporary has been written in full.
    files.FailWritesFrom(1, platform::dos::kDiskWrite, "KEYFILE.ERR.rebuild-tmp");
    const platform::ScopedFileSystem installed(files);
    ASSERT_TRUE(EndsInReport([] { keyed::RaiseFatal(101, "d.dat", 3); }));
    EXPECT_EQ(WindowText(4, 14, 39), "Could not create error file KEYFILE.ERR");
    EXPECT_EQ(test_support::ReadFileIfAny("KEYFILE.ERR"), older ? "older report\r\n" : "");
    // Needed beside the text check, because reading a missing file and reading an empty one both
    // give an empty string.
    EXPECT_EQ(FileExists("KEYFILE.ERR"), older);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      EXPECT_EQ(entry.path().filename().string().find(".rebuild-tmp"), std::string::npos);
    }
  }
}

// A link planted under KEYFILE.ERR (to a file of the user, to nothing, to a
// directory) is replaced by the report; what it named is untouched. A
// directory of that name is a report that could not be created.
TEST_F(FatalReportTest, ErrorFileNeverWritesThroughALink) {
  namespace fs = std::filesystem;
  fs::create_directory("elsewhere");
  test_support::WriteFile("elsewhere/file", std::string("keep"));
  fs::create_directory("elsewhere/dir");
  for (const char* target : {"elsewhere/file", "elsewhere/nothing", "elsewhere/dir"}) {
    SCOPED_TRACE(target);
    // The link takes the place of the error file before the report. Writing through it would
    // change the kept text, create elsewhere/nothing or fail on the directory, depending on the
    // target.
    fs::create_symlink(fs::absolute(target), "KEYFILE.ERR");
    ASSERT_TRUE(EndsInReport([] { keyed::RaiseFatal(101, "d.dat", 3); }));
    EXPECT_EQ(WindowText(4, 15, 36), "See KEYFILE.ERR for more information");
    // The name must now belong to an ordinary file, which shows that the link itself was replaced.
    EXPECT_FALSE(fs::is_symlink("KEYFILE.ERR"));
    EXPECT_EQ(ErrorFileLines().at(2), "Error 101: Disk write error");
    EXPECT_EQ(test_support::ReadFile("elsewhere/file"), "keep");
    EXPECT_FALSE(fs::exists("elsewhere/nothing"));
    EXPECT_TRUE(fs::is_empty("elsewhere/dir"));
    // The name has to be free again, since create_symlink fails on one that exists.
    fs::remove("KEYFILE.ERR");
  }
  // A real directory, unlike a link to one, can't be replaced by the report, so the window must
  // say that no error file was created.
  fs::create_directory("KEYFILE.ERR");
  ASSERT_TRUE(EndsInReport([] { keyed::RaiseFatal(101, "d.dat", 3); }));
  EXPECT_EQ(WindowText(4, 14, 39), "Could not create error file KEYFILE.ERR");
  EXPECT_TRUE(fs::is_empty("KEYFILE.ERR"));
}

TEST_F(FatalReportTest, TimeAndDateHaveNoLeadingZeros) {
  // The fields are year, month, day, hour, minute, second. The report puts the time first and then
  // month before day, giving 0:0:9 3/4/2027.
  backend_.SetNow({2027, 3, 4, 0, 0, 9});
  ASSERT_TRUE(EndsInReport([] { keyed::RaiseFatal(2, "", 0); }));
  EXPECT_EQ(ErrorFileLines().front(), "Keyed File Fatal Error generated at  0:0:9 3/4/2027");
}

TEST_F(FatalReportTest, AmbiguousNameIsFatalAndNamesTheFile) {
  MakeDataFile("a.dat", 20, 1);
  // Two files now differ only in case. The name a.Dat asked for below equals neither exactly and
  // matches both when case is ignored, so there is no single file to choose.
  WriteFile("A.DAT", ReadFileIfAny("a.dat"));  // beside it, as copied from another disk
  keyed::DataFile data;
  // The plus sign turns each lambda into a plain function pointer. Without it the two would have
  // different types and could not share one list.
  for (auto action : {+[](keyed::DataFile& d) { keyed::OpenFile(d, "a.Dat", 20); },
                      +[](keyed::DataFile& d) { keyed::MakeFile(d, "a.Dat", 20); }}) {
    ASSERT_TRUE(EndsInReport([&] { action(data); }));
    const Lines lines = ErrorFileLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], "Error 1006");
    // The report shows the name as the caller wrote it, not one of the two files found.
    EXPECT_EQ(lines[4], "File: a.Dat");
  }
  // MakeFile is refused as well: it neither picks one of the files nor adds a third spelling
  // beside them.
  EXPECT_FALSE(FileExists("a.Dat"));
}

TEST_F(FatalReportTest, ReadOnlyModeRefusesEveryChange) {
  MakeDataFile("d.dat", 20, 2);
  {
    keyed::IndexFile index;
    keyed::MakeIndex(index, "i.ix", 20, 1);
    std::string key = "K";
    // Record 1 under key K really exists, so the DeleteKey case below is refused because of the
    // mode and not because the entry is absent.
    std::int32_t r = 1;
    keyed::AddKey(index, r, key);
    keyed::CloseIndex(index);
  }
  const std::string dataBefore = ReadFileIfAny("d.dat"), indexBefore = ReadFileIfAny("i.ix");
  struct Case {
    const char* operation;
    void (*action)(keyed::DataFile&, keyed::IndexFile&);
  };
  const Case cases[] = {
      {"MakeFile", [](keyed::DataFile& d, keyed::IndexFile&) { keyed::MakeFile(d, "d.dat", 20); }},
      {"MakeIndex", [](keyed::DataFile&, keyed::IndexFile& i) { keyed::MakeIndex(i, "i.ix", 20, 1); }},
      {"PutRec", [](keyed::DataFile& d, keyed::IndexFile&) { keyed::PutRec(d, 1, Record(2, 20).data()); }},
      {"AddRec", [](keyed::DataFile& d, keyed::IndexFile&) { std::int32_t n; keyed::AddRec(d, n, Record(2, 20).data()); }},
      {"DeleteRec", [](keyed::DataFile& d, keyed::IndexFile&) { keyed::DeleteRec(d, 1); }},
      {"AddKey", [](keyed::DataFile&, keyed::IndexFile& i) { std::string k = "L"; std::int32_t r = 2; keyed::AddKey(i, r, k); }},
      {"DeleteKey", [](keyed::DataFile&, keyed::IndexFile& i) { std::string k = "K"; std::int32_t r = 1; keyed::DeleteKey(i, r, k); }},
  };
  for (const Case& c : cases) {
    FreshKit();
    // Must come after FreshKit, because starting the kit makes it writable again.
    keyed::SetReadOnly(true);
    keyed::DataFile data;
    keyed::IndexFile index;
    // Opening works in read-only mode. Only the operation under test is refused, and it gets
    // handles that are properly open.
    keyed::OpenFile(data, "d.dat", 20);
    ASSERT_TRUE(keyed::StatusOk);
    keyed::OpenIndex(index, "i.ix", 20, 1);
    ASSERT_TRUE(keyed::StatusOk);
    ASSERT_TRUE(EndsInReport([&] { c.action(data, index); })) << c.operation;
    const Lines lines = ErrorFileLines();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[2], "Error 5: File access denied") << c.operation;
    EXPECT_EQ(lines[7], std::string("Error occured in procedure/function ") + c.operation);
    // Both files are compared byte for byte after each case. For MakeFile and MakeIndex this also
    // shows that the refusal came before the existing file was emptied.
    EXPECT_EQ(ReadFileIfAny("d.dat"), dataBefore) << c.operation;
    EXPECT_EQ(ReadFileIfAny("i.ix"), indexBefore) << c.operation;
  }
}

}  // namespace
}  // namespace keyed_test
