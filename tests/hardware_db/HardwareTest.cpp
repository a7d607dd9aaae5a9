// What the hardware program does differently: files, titles, the missing
// configuration, checks, prompts, messages, the form and the listing.
#include <cstring>
#include <filesystem>
#include <string>

#include "records/HardwareRecord.h"
#include "tests/hardware_db/HardwareFixture.h"

namespace hardware_test {
namespace {

namespace key = entry_test::key;
using entry_test::FileSize;
using entry_test::FileExists;

// A form field's Row and Column are added to this corner to give its screen position: the box of
// PLANT PROPERTY NUMBER is at column 4 + 25 = 29 and row 3 + 3 = 6.
constexpr int kFormLeft = 4;
constexpr int kFormTop = 3;

records::HardwareRecord AsHardware(const entry::RecordBuffer& buffer) {
  records::HardwareRecord record;
  std::memcpy(&record, buffer.data(), sizeof record);
  return record;
}

TEST_F(HardwareTest, MissingConfigurationShowsOneLineAndEndsAtOnce) {
  std::remove(run.Path("QEL.CFG").c_str());
  EXPECT_EQ(RunProgram(), 0);  // no key read: the script is empty
  EXPECT_EQ(run.ScreenText(1, 1, 59), "CAN NOT FIND QEL.CFG FILE.  PLEASE RUN THE INSTALL PROGRAM ");
  EXPECT_EQ(keys().CursorY(), 2);
  EXPECT_EQ(keys().CursorX(), 1);
  for (const char* name : {"qel.DAT", "qel.IXC", "qel.IXN", "qel.ixA"}) {
    EXPECT_FALSE(FileExists(run.Path(name))) << name;
  }
}

TEST_F(HardwareTest, ConfigurationThatIsADirectoryIsMissing) {
  // The file has to go first, as no directory can be made under a name that is taken. A program
  // that asked merely whether the name exists would then start and create qel.DAT.
  std::remove(run.Path("QEL.CFG").c_str());
  ASSERT_TRUE(std::filesystem::create_directory(run.Path("QEL.CFG")));
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(run.ScreenText(1, 1, 59), "CAN NOT FIND QEL.CFG FILE.  PLEASE RUN THE INSTALL PROGRAM ");
  EXPECT_FALSE(FileExists(run.Path("qel.DAT")));
}

TEST_F(HardwareTest, FirstStartCreatesTheHardwareFilesAndLeavesRow21Blank) {
  keys().PushKeys("F");
  // The step is handed over before RunProgram and takes effect while the program runs: it looks at
  // the files and the screen after F, then pushes the blank that clears the error and the Q that
  // ends the run.
  run.At([&] {
    EXPECT_EQ(FileSize(run.Path("qel.DAT")), 519u);
    // An index page is 5 bytes and 64 items of 9 bytes plus the key length: 5 + 64 * 29 = 1861 for
    // keys of 20, 5 + 64 * 24 = 1541 for keys of 15. A new index has just this one page, as a new
    // data file has just its 519-byte record 0.
    EXPECT_EQ(FileSize(run.Path("qel.IXC")), 1861u);
    EXPECT_EQ(FileSize(run.Path("qel.IXN")), 1861u);
    EXPECT_EQ(FileSize(run.Path("qel.ixA")), 1541u);
    EXPECT_FALSE(FileExists(run.Path("qelS.DAT")));
    EXPECT_NE(run.ScreenText(1, 1, 80).find(" QEL HARDWARE DBASE PROGRAM "), std::string::npos);
    EXPECT_NE(run.ScreenText(3, 1, 80).find(" PLANT  QEL HARDWARE PROGRAM "), std::string::npos);
    EXPECT_EQ(run.ScreenText(21, 3, 76), std::string(76, ' '));
    EXPECT_EQ(ErrorLine().substr(0, 23), " Error: Database empty ");
    keys().PushKeys(" Q");
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(HardwareTest, FormFieldsLieAtTheirRecordOffsetsWithWidthsOfTheirMaxima) {
  // Listed in form order, which is not record order: the third field, PLANT PROPERTY NUMBER, lies
  // lowest in the record, at 4, after the 32-bit status. The last three are 56 bytes apart, and
  // 460 + 56 = 516 is where the mark begins.
  const int offsets[] = {73,  85,  4,   25,  41,  57,  97,  113, 117, 173, 194, 210,
                         236, 247, 253, 259, 305, 309, 316, 332, 348, 404, 460};
  ASSERT_EQ(config.Form.size(), std::size(offsets));
  for (std::size_t i = 0; i < std::size(offsets); ++i) {
    EXPECT_EQ(config.Form[i].Field.Offset, offsets[i]) << i;
    EXPECT_EQ(config.Form[i].Field.MaxLength, config.Form[i].Width) << i;
  }
  EXPECT_EQ(config.Layout->MarkField.Offset, 516);
  EXPECT_EQ(config.Layout->RecordSize, 519);
}

TEST_F(HardwareTest, FormShowsEveryLabelBeforeItsBox) {
  run.At([&] {
    EXPECT_EQ(config.Form.size(), 23u);
    entry_test::ExpectFormDrawn(run, config);
    keys().PushKeys("Q");
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(HardwareTest, NewRecordChecksInTheirOrderWithTheirCursorFields) {
  // A case is the text typed, the message and the field the cursor goes back to. The second fills
  // both other required fields, yet the property number is named first; the fourth lacks both
  // others, and DEPARTMENT is named before ASDP NUMBER although it comes after it in the form.
  const entry_test::RejectedRecord cases[] = {
      {{}, " Error: No PLANT PROPERTY NUMBER entered ", kPlantPropertyNumber},
      {{{kAsdpNumber, "A1"}, {kDept, "D1"}}, " Error: No PLANT PROPERTY NUMBER entered ",
       kPlantPropertyNumber},
      {Fields("PP-1", "A9", "D9"), " Error: Duplicate PLANT PROPERTY NUMBER ", kPlantPropertyNumber},
      {{{kPlantPropertyNumber, "N1"}}, " Error: No DEPARTMENT entered ", kDept},
      {{{kPlantPropertyNumber, "N1"}, {kDept, "D1"}}, " Error:  NO ASDP NUMBER entered ", kAsdpNumber},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Seeded afresh for each case: the duplicate needs PP-1 in the file, and the single record
    // counted after the run is this one, so the rejected entry was not stored.
    Seed({Fields("PP-1", "A0", "D0")});
    entry_test::ExpectRejected(run, config, c);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(entry_test::RecordsInUse(config).size(), 1u);
  }
}

TEST_F(HardwareTest, EnterInTheThirdCommentsLineStoresAndTabWraps) {
  // A opens the form in its first field. Up wraps from there to the last, which takes c3, and Tab
  // wraps back to the first for day; two more Tabs reach PLANT PROPERTY NUMBER, and one each the
  // next two fields.
  keys().PushKeys("A" + key::kUp + "c3" + "\t" + "day\t\tPP-2\tA2\tOPS");
  // Enter moves on by one field here, so the loop takes the cursor from DEPARTMENT to the third
  // comments line without storing. The Enter after the loop is pressed in that last field and
  // stores.
  for (int i = kDept; i < kComments3; ++i) keys().PushKeys("\r");
  keys().PushKeys("\r");
  run.At([&] {
    EXPECT_EQ(run.ScreenText(2, 64, 15), "     1 record  ");
    keys().PushKeys(key::kEsc + "Q");
  });
  EXPECT_EQ(RunProgram(), 0);
  auto records = entry_test::RecordsInUse(config);
  ASSERT_EQ(records.size(), 1u);
  auto record = AsHardware(records[0].second);
  EXPECT_EQ(record.Comments3.str(), "c3");
  EXPECT_EQ(record.TodaysDate.str(), "day");
  EXPECT_EQ(record.PlantPropertyNumber.str(), "PP-2");
  EXPECT_EQ(record.RecordMark.str(), "H ");
  EXPECT_EQ(std::int32_t{record.RecordStatus}, 0);  // a copy: the field is unaligned
  EXPECT_EQ(FileSize(run.Path("qel.DAT")), 2u * 519u);
}

TEST_F(HardwareTest, FindPromptsUseTheHardwareBoxesAndBrowsingShowsEveryField) {
  std::map<int, std::string> all;
  for (int i = 0; i < 23; ++i) all[i] = std::string(1, static_cast<char>('a' + i)) + "v";
  all[kPlantPropertyNumber] = "pp-7a";
  all[kAsdpNumber] = "x-17a";
  all[kDept] = "acct";
  all[kModel] = "QX/2 MODEL 80";
  Seed({all, Fields("PP-7A", "B1", "ZED")});
  // PP-7a differs by case alone from both stored numbers, pp-7a and PP-7A, so the message shows
  // that this search tells capitals from small letters.
  keys().PushKeys("FPP-7a\r");
  run.At([&] {
    EXPECT_EQ(ErrorLine().substr(0, 42), " Error: PLANT PROPERTY NUMBER  not found  ");
    keys().PushKeys(" ");
    run.At([&] {
      EXPECT_EQ(keys().CursorY(), kFormTop + 3);  // the prompt in PLANT PROPERTY NUMBER's box
      EXPECT_EQ(run.ScreenText(kFormTop + 3, kFormLeft + 25, 6), "PP-7a ");
      // Enter on the empty number prompt leads on to the ASDP prompt. X-17 finds x-17a there, so
      // this search overlooks case and accepts the beginning of a number.
      keys().PushKeys(key::kEsc + "F\rX-17\r");  // ASDP prompt at (15,4)
      run.At([&] {
        for (const auto& [index, text] : all) {
          const entry::FormField& field = config.Form[index];
          EXPECT_EQ(run.ScreenText(kFormTop + field.Row, kFormLeft + field.Column,
                                   static_cast<int>(text.size())),
                    text)
              << field.Label();
        }
        keys().PushKeys("N");  // by department: ACCT then ZED
        run.At([&] {
          EXPECT_EQ(run.ScreenText(kFormTop + 3, kFormLeft + 25, 6), "PP-7A ");
          keys().PushKeys("E" "F\r\rzed\r");  // department prompt at (15,5)
          run.At([&] {
            EXPECT_EQ(run.ScreenText(kFormTop + 3, kFormLeft + 25, 6), "PP-7A ");
            keys().PushKeys("EQ");
          });
        });
      });
    });
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(HardwareTest, UpdateRefusesAPlantPropertyNumberOfAnotherRecord) {
  Seed({Fields("P1", "A1", "D1"), Fields("P2", "A2", "D2")});
  keys().PushKeys("FP1\rU\t\tP2" + key::kF2);
  run.At([&] {
    std::string line = " Error: PLANT PROPERTY NUMBER taken by another record ";
    EXPECT_EQ(ErrorLine().substr(0, line.size()), line);
    keys().PushKeys(" " + key::kEsc + "EQ");
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(HardwareTest, OrderMenuHotLettersAndTheWholeFirstLabel) {
  Seed({Fields("P2", "A1", "ZED"), Fields("P1", "A2", "ACCT")});
  struct Case {
    const char* letter;
    const char* firstLine;
  };
  // P1 leads by department (ACCT before ZED) and by property number, P2 by ASDP NUMBER (A1 before
  // A2). U also leads with P2, the record seeded first. The eight characters are the department
  // filled up to 6 and the number.
  for (const Case& c : {Case{"D", "ACCT  P1"}, Case{"P", "ACCT  P1"}, Case{"A", "ZED   P2"},
                        Case{"U", "ZED   P2"}}) {
    SCOPED_TRACE(c.letter);
    keys().PushKeys("LS");
    run.At([&] {
      EXPECT_EQ(run.ScreenText(23, 2, 23), " PLANT PROPERTY NUMBER ");
      EXPECT_EQ(run.ScreenText(23, 26, 12), " DEPARTMENT ");
      keys().PushKeys(c.letter);
      run.At([&] {
        EXPECT_EQ(run.ScreenText(2, 3, 8), c.firstLine);
        keys().PushKeys(" Q");
      });
    });
    EXPECT_EQ(RunProgram(), 0);
  }
}

TEST_F(HardwareTest, ScreenListingHasSixColumnsAndAnEmptyLineForOtherMarks) {
  auto marked = entry_test::MakeRecord(
      config, Fields("PPN-1", "ASDP-1", "ACCT",
                     {{kManufacturer, "ZOR"}, {kModel, "QX/2 MODEL 80"}, {kSerialNumber, "SER123"}}));
  auto other = entry_test::MakeRecord(config, Fields("PPN-2", "ASDP-2", "ACCT"));
  // The mark decides whether a record gets a line, so it is overwritten here. Its case does not
  // count: h prints a line, X leaves an empty one.
  entry::SetFieldText(other, config.Layout->MarkField, "X ");
  auto lower = entry_test::MakeRecord(config, Fields("PPN-3", "ASDP-3", "ACCT"));
  entry::SetFieldText(lower, config.Layout->MarkField, "h ");
  Seed(std::vector<entry::RecordBuffer>{marked, other, lower});
  keys().PushKeys("LSP");
  run.At([&] {
    // The columns are 6, 12, 16, 13, 15 and 10 wide, 72 together. This model has 13 characters and
    // still gets a blank after it, which pushes the rest right by one: 73, and two blanks make the
    // 75 compared.
    EXPECT_EQ(run.ScreenText(2, 3, 75),
              "ACCT  PPN-1       ZOR             QX/2 MODEL 80 SER123         ASDP-1    " +
                  std::string(2, ' '));
    EXPECT_EQ(run.ScreenText(3, 3, 75), std::string(75, ' '));
    EXPECT_EQ(run.ScreenText(4, 3, 12), "ACCT  PPN-3 ");
    keys().PushKeys(" Q");
  });
  EXPECT_EQ(RunProgram(), 0);
}

std::string Line(const std::string& text) { return text + "\r\n"; }

TEST_F(HardwareTest, PrintedListingBytesForEachPrinterType) {
  struct Case {
    int printerType;
    std::string start;
  };
  const Case cases[] = {
      {2, "\x1B\x2A\x30\x1B\x45\x31\x30\x1B\x5B"},
      {4, "\x1B\x26\x6B\x32\x53"},
      {5, ""},
  };
  std::vector<std::map<int, std::string>> records;
  for (int i = 1; i <= 60; ++i) {
    char ppn[8];
    std::snprintf(ppn, sizeof ppn, "P%02d", i);
    records.push_back(Fields(ppn, "AS" + std::to_string(i), "OPS", {{kModel, "M"}}));
  }
  const std::string heading =
      "\r\n\r\n" + Line("     PLANT PROPERTY                             SERIAL          ASDP ") +
      Line("DEPT    NUMBER     MANUFACTURER    MODEL        NUMBER          NUMBER") +
      Line(std::string(70, '-')) + "\r\n\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printerType);
    run.WriteConfig("PLANT", static_cast<std::int16_t>(c.printerType));
    Seed(records);
    // The printer's bytes add up over the runs of the loop, so the comparison starts after those
    // already there.
    std::size_t printedBefore = keys().PrinterBytes().size();
    keys().PushKeys("LPP");
    run.At([&] { keys().PushKeys("Q"); });
    EXPECT_EQ(RunProgram(), 0);
    std::string expected;
    for (int i = 1; i <= 60; ++i) {
      expected += c.start;
      // The start sequence goes out ahead of the heading too, not just ahead of a line. Headings
      // before records 1 and 55 mean 54 records to a page.
      if (i == 1 || i == 55) expected += heading;
      char ppn[8];
      std::snprintf(ppn, sizeof ppn, "P%02d", i);
      std::string asdp = "AS" + std::to_string(i);
      expected += Line("OPS   " + std::string(ppn) + std::string(9, ' ') + std::string(16, ' ') +
                       "M" + std::string(12, ' ') + std::string(15, ' ') + asdp +
                       std::string(10 - asdp.size(), ' '));
    }
    EXPECT_EQ(keys().PrinterBytes().substr(printedBefore), expected);
  }
}

TEST_F(HardwareTest, StartSequenceByPrinterTypeIsSentForEveryFetchedRecord) {
  struct Case {
    int printerType;
    std::string start;
  };
  const Case cases[] = {{1, "\x1B\x0F"}, {3, "\x1B\x0F"}, {6, "\x1B\x0F"}, {0, ""}, {7, ""}};
  // This record is fetched but prints no line, so three sequences for two printed lines show that
  // the sequence goes with the fetch.
  auto unmarked = entry_test::MakeRecord(config, Fields("P2", "A2", "D"));
  entry::SetFieldText(unmarked, config.Layout->MarkField, "S ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printerType);
    run.WriteConfig("PLANT", static_cast<std::int16_t>(c.printerType));
    Seed(std::vector<entry::RecordBuffer>{entry_test::MakeRecord(config, Fields("P1", "A1", "D")),
                                          unmarked,
                                          entry_test::MakeRecord(config, Fields("P3", "A3", "D"))});
    std::size_t printedBefore = keys().PrinterBytes().size();
    keys().PushKeys("LPP");
    run.At([&] { keys().PushKeys("Q"); });
    EXPECT_EQ(RunProgram(), 0);
    std::string printed = keys().PrinterBytes().substr(printedBefore);
    std::size_t sent = 0;
    // The empty sequence has to be kept out: find would succeed at once and at would not advance,
    // so the loop would not end.
    for (std::size_t at = 0; !c.start.empty() && (at = printed.find(c.start, at)) != std::string::npos;
         at += c.start.size()) {
      ++sent;
    }
    EXPECT_EQ(sent, c.start.empty() ? 0u : 3u);
    EXPECT_EQ(printed.find('\x1B') != std::string::npos, !c.start.empty());
    EXPECT_EQ(printed.substr(0, c.start.size() + 2), c.start + "\r\n");  // before the heading
    EXPECT_EQ(printed.find("P2 "), std::string::npos);  // the other mark prints no line
  }
}

}  // namespace
}  // namespace hardware_test
