// Listing to the screen and to the printer: menus, columns, pacing, pages,
// pause, closing prompt and a failing printer.
#include <string>

#include "tests/software_db/SoftwareFixture.h"

namespace software_test {
namespace {

namespace key = entry_test::key;

class ListingTest : public SoftwareTest {
 protected:
  // The base SetUp must stay, because it writes the configuration file without which the program
  // does not get as far as its menus.
  void SetUp() override {
    SoftwareTest::SetUp();
    Seed({Fields("C2", "A20", "acct", {{kManufacturer, "QUILLSOFT CORP"}, {kSoftwareTitle, "INKY"},
                                       {kVersionNumber, "5.0"}, {kCategory, "WP"}}),
          Fields("C1", "A30", "ACCTNG", {{kManufacturer, "KESTREL"}, {kSoftwareTitle, "BRISK PASCAL 5"},
                                         {kVersionNumber, "5.5"}, {kCategory, "LANG"}}),
          Fields("C3", "A10", "OPS")});
  }
};

TEST_F(ListingTest, ExitInTheOrderMenuReturnsToTheTargetMenu) {
  keys().PushKeys("L");
  run.At([&] {
    EXPECT_EQ(run.ScreenText(23, 10, 8), " Screen ");
    // Two Exits are needed to get back to the main menu: one leaves the order menu and the next
    // leaves the target menu.
    keys().PushKeys("SE");  // Screen, then Exit in the order menu
    run.At([&] {
      EXPECT_EQ(run.ScreenText(23, 10, 8), " Screen ");  // the target menu again
      EXPECT_EQ(run.AttrAt(10, 23), 0x70);              // item 1 highlighted
      keys().PushKeys("E");
      run.At([&] {
        EXPECT_EQ(run.ScreenText(23, 13, 3), "Add");  // main menu
        keys().PushKeys("Q");
      });
    });
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(ListingTest, OrderMenuShowsTheCutFirstLabelAndDPicksIt) {
  keys().PushKeys("LS");
  run.At([&] {
    // The label is cut to 20 characters, with a blank on each side, which makes the 22 columns
    // read here.
    EXPECT_EQ(run.ScreenText(23, 2, 22), " DEPARTMENT SERIAL NU ");
    EXPECT_EQ(run.ScreenText(24, 1, 28), " Sort records by DSN NUMBER ");
    keys().PushKeys("d");  // item 1, by code
    run.At([&] {
      EXPECT_EQ(run.ScreenText(2, 3, 9), "ACCTNG C1");  // first line by code
      keys().PushKeys(" Q");
    });
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(ListingTest, ScreenListingWritesTheColumnsWithPacing) {
  struct Case {
    std::string order;  // keys in the order menu
    std::vector<std::string> lines;
    std::vector<int> delays;
  };
  // A value that fills or overruns its column takes one blank after it and pushes the rest of the
  // line right. QUILLSOFT CORP has 14 characters in a column of 10, so it takes 15 and the line
  // grows from 59 to 64 columns.
  const std::string c2 = "acct  C2          QUILLSOFT CORP INKY           5.0   WP     1  ";
  const std::string c1 = "ACCTNG C1          KESTREL   BRISK PASCAL 5 5.5   LANG   5  ";
  const std::string c3 = "OPS   C3" + std::string(10 + 10 + 15 + 6 + 7 + 3, ' ');
  // Department order and slot order list these records alike, so the delays tell them apart. A
  // sorted listing waits 70 after each line; the unsorted one also waits 200 before each line and
  // once more at the end, which gives seven delays.
  const Case cases[] = {
      {"D", {c1, c2, c3}, {70, 70, 70}},
      {key::kRight + "\r", {c2, c1, c3}, {70, 70, 70}},  // by department
      {"A", {c3, c2, c1}, {70, 70, 70}},
      {"U", {c2, c1, c3}, {200, 70, 200, 70, 200, 70, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    // The delay log keeps growing over the passes of this loop, so only the entries after this
    // mark belong to the current listing.
    std::size_t delaysBefore = keys().Delays().size();
    keys().PushKeys("LS");
    keys().PushKeys(c.order);
    run.At([&] {
      EXPECT_NE(run.ScreenText(1, 1, 80).find(" QEL SOFTWARE LISTING "), std::string::npos);
      for (std::size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(run.ScreenText(2 + static_cast<int>(i), 3, 75), c.lines[i] + std::string(75 - c.lines[i].size(), ' '));
        EXPECT_EQ(run.AttrAt(3, 2 + static_cast<int>(i)), 0x1F);
      }
      EXPECT_EQ(run.ScreenText(25, 1, 24), "Hit any key to continue ");
      EXPECT_EQ(run.AttrAt(79, 25), 0x4F);
      std::vector<int> delays(keys().Delays().begin() + static_cast<long>(delaysBefore), keys().Delays().end());
      EXPECT_EQ(delays, c.delays);
      keys().PushKeys("x");
      run.At([&] {
        EXPECT_NE(run.ScreenText(3, 1, 80).find("TEST SITE QEL SOFTWARE PROGRAM"), std::string::npos);
        keys().PushKeys("Q");
      });
    });
    EXPECT_EQ(RunProgram(), 0);
  }
}

TEST_F(ListingTest, ListingAfterAFindStartsAtTheFirstKey) {
  // The finds use the department, serial number and ASDP prompts in turn; an empty Enter passes on
  // to the next prompt. Each one lands on the last key of its index, so a listing that went on
  // from there would miss the earlier records.
  for (const char* find : {"F\r\rOPS\r", "FC3\r", "F\rA30\r"}) {
    SCOPED_TRACE(find);
    keys().PushKeys(std::string(find) + "E" "LS" + key::kRight + "\r");  // by department
    run.At([&] {
      EXPECT_EQ(run.ScreenText(2, 3, 8), "acct  C2");
      EXPECT_EQ(run.ScreenText(4, 3, 8), "OPS   C3");
      keys().PushKeys(" Q");
    });
    EXPECT_EQ(RunProgram(), 0);
  }
}

TEST_F(ListingTest, UnsortedListingFollowsTheSlots) {
  // Slots 2 and then 4 deleted; a new record takes slot 4.
  std::vector<std::map<int, std::string>> records;
  for (int i = 1; i <= 5; ++i) records.push_back(Fields("S" + std::to_string(i), "A", "D"));
  Seed(records);
  // Each D deletes the record just found and the E after it leaves the find menu. Slot 2 stays
  // free, so the listing skips it and shows NEW between S3 and S5.
  keys().PushKeys("FS2\rDEFS4\rDEA" "\t\tNEW\tA\tD" + key::kF2 + key::kEsc + "LSU");
  run.At([&] {
    const char* expected[] = {"D     S1 ", "D     S3 ", "D     NEW", "D     S5 "};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(run.ScreenText(2 + i, 3, 9), expected[i]);
    EXPECT_EQ(run.ScreenText(6, 3, 9), std::string(9, ' '));
    keys().PushKeys(" Q");
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(ListingTest, SpacePausesAndContinuesAndEscStops) {
  keys().PushKeys("LSD ");  // Space at once: paused before the first line
  run.At([&] {
    EXPECT_EQ(run.ScreenText(25, 1, 30), " SPACE - continue  Esc - Exit ");
    EXPECT_EQ(run.AttrAt(1, 25), 0x70);
    EXPECT_EQ(run.AttrAt(19, 25), 0x4F);
    EXPECT_EQ(run.ScreenText(2, 3, 10), std::string(10, ' '));  // nothing listed yet
    keys().PushKeys("z");  // another key: ignored, still paused
    run.At([&] {
      EXPECT_EQ(run.ScreenText(2, 3, 10), std::string(10, ' '));
      keys().PushKeys(std::string(1, 27));  // Esc while paused ends the listing
      run.At([&] {
        EXPECT_EQ(run.ScreenText(25, 1, 24), "Hit any key to continue ");
        EXPECT_EQ(run.ScreenText(2, 3, 10), std::string(10, ' '));
        keys().PushKeys(" Q");
      });
    });
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(ListingTest, PauseAfterALineResumesOnTheNextRow) {
  // The listing takes one waiting key before each line. Had it read both at once, the Space would
  // have paused it before the first line.
  keys().PushKeys("LSDx ");  // x is read before line 1; Space after it pauses
  run.At([&] {
    EXPECT_EQ(run.ScreenText(2, 3, 9), "ACCTNG C1");
    EXPECT_EQ(run.ScreenText(3, 3, 9), std::string(9, ' '));
    EXPECT_EQ(run.ScreenText(25, 1, 30), " SPACE - continue  Esc - Exit ");
    keys().PushKeys(" ");
    run.At([&] {
      // The cursor went back into the listing window where it was.
      EXPECT_EQ(run.ScreenText(3, 3, 8), "acct  C2");
      EXPECT_EQ(run.ScreenText(4, 3, 8), "OPS   C3");
      EXPECT_EQ(run.ScreenText(25, 1, 24), "Hit any key to continue ");
      keys().PushKeys(" Q");
    });
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(ListingTest, OtherKeysDuringAListingAreConsumedWithoutEffect) {
  keys().PushKeys("LSDx");
  run.At([&] {
    // Had the x not been consumed, the closing prompt would have taken it.
    EXPECT_EQ(run.ScreenText(25, 1, 24), "Hit any key to continue ");
    EXPECT_EQ(run.ScreenText(4, 3, 3), "OPS");
    keys().PushKeys(" Q");
  });
  EXPECT_EQ(RunProgram(), 0);
}

// Ends a printed line with carriage return and line feed. Record lines get a second pair after
// them, so the records are double spaced.
std::string PrinterLine(const std::string& text) { return text + "\r\n"; }

TEST_F(ListingTest, PrinterListingHasAHeadingEvery54RecordsAndNoFormFeed) {
  std::vector<std::map<int, std::string>> records;
  // 110 records are just enough to need a third heading. The zero-padded numbers make the order by
  // code the same as the order of counting, which the expected text relies on.
  for (int i = 1; i <= 110; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "N%03d", i);
    records.push_back(Fields(code, "A", "DEPT"));
  }
  Seed(records);
  keys().PushKeys("LPD");
  run.At([&] {
    EXPECT_EQ(run.ScreenText(23, 13, 3), "Add");  // back at once, no closing prompt
    keys().PushKeys("Q");
  });
  EXPECT_EQ(RunProgram(), 0);
  const std::string heading =
      "\r\n" +
      PrinterLine("DEPT  DEPT SER                       SOFTWARE          SOFTWARE VERSION     ASDP") +
      PrinterLine("NAME   NUMBER      MANUFACTURER       TITLE             NUMBER &  CAT       NUMBER") +
      PrinterLine(std::string(82, '-')) + "\r\n\r\n";
  std::string expected;
  for (int i = 1; i <= 110; ++i) {
    // A heading comes before records 1, 55 and 109, that is, after every 54 records.
    if (i == 1 || i == 55 || i == 109) expected += heading;
    char code[8];
    std::snprintf(code, sizeof code, "N%03d", i);
    // The code column is 12 wide: four characters and eight blanks. The sum stands for the empty
    // columns between the code and the ASDP number, which is padded to 10.
    expected += PrinterLine("DEPT  " + std::string(code) + std::string(8, ' ') +
                            std::string(16 + 21 + 6 + 6, ' ') + "A" + std::string(9, ' ')) +
                "\r\n";
  }
  EXPECT_EQ(keys().PrinterBytes(), expected);
  EXPECT_EQ(keys().PrinterBytes().find('\f'), std::string::npos);
}

TEST_F(ListingTest, PrinterColumnsWidenForLongValues) {
  // The department column is 6 wide. ABCDE is padded to fill it, while ABCDEF and ABCDEFG take one
  // blank after them and move the rest of their lines right by one and two columns.
  Seed({Fields("C1", "A1", "ABCDE"), Fields("C2", "A2", "ABCDEF"), Fields("C3", "A3", "ABCDEFG")});
  keys().PushKeys("LPD");
  run.At([&] { keys().PushKeys("Q"); });
  EXPECT_EQ(RunProgram(), 0);
  const std::string& bytes = keys().PrinterBytes();
  const std::string tail = std::string(16 + 21 + 6 + 6, ' ');
  EXPECT_NE(bytes.find("\r\nABCDE C1          " + tail + "A1 "), std::string::npos);
  EXPECT_NE(bytes.find("\r\nABCDEF C2"), std::string::npos) << "a 6-character department takes one blank";
  EXPECT_NE(bytes.find("\r\nABCDEFG C3"), std::string::npos);
}

TEST_F(ListingTest, FailingPrinterAbandonsTheListing) {
  keys().FailPrinterWrites(101);
  keys().PushKeys("LPD");
  // A single key dismisses the message, and the program is then back in the main menu with its
  // records still counted; the listing is not resumed.
  run.At([&] {
    std::string line = " Error: Printer error 101: the disk is full ";
    EXPECT_EQ(ErrorLine().substr(0, line.size()), line);
    keys().PushKeys(" ");
    run.At([&] {
      EXPECT_EQ(run.ScreenText(23, 13, 3), "Add");
      EXPECT_EQ(run.ScreenText(2, 64, 15), "     3 records ");
      // Ends the simulated failure before the program goes on to shut down.
      keys().FailPrinterWrites(0);
      keys().PushKeys("Q");
    });
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(entry_test::RecordsInUse(config).size(), 3u);
}

}  // namespace
}  // namespace software_test
