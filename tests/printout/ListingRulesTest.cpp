// The counting rules of the listings, the selection input and the empty and
// all-deleted data files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/printout/PrintoutFixture.h"
#include "tests/printout/SampleData.h"

namespace printout_test {
namespace {

const std::string kHardwareDeptTitle = "QEL PRINTOUT OF EQUIPMENT BELONGING TO THE  SALES DEPARTMENT ";

// The header count runs over records in use, whether or not the selection prints them. Of 120 such
// records only the last two belong to Sales, so headers stand at the start, after record 59 and
// after record 118, the last one ahead of PP119.
TEST_F(PrintoutTest, HeaderRepeatsAfterEvery59RecordsInUsePrintedOrNot) {
  WriteConfig(0);
  std::vector<Slot<records::HardwareRecord>> slots;
  for (int i = 1; i <= 120; ++i) {
    records::HardwareRecord r = Hardware(i > 118 ? "Sales" : "Other", "D");
    r.PlantPropertyNumber.assign("PP" + std::to_string(i));
    slots.push_back({r, false});
  }
  // Deleted slots in between never count.
  slots.insert(slots.begin() + 30, {Hardware("Sales", "D"), true});
  WriteHardware(slots);
  ASSERT_EQ(Run("2sales\rquit\r9"), 0);
  std::string printed = Printed();
  EXPECT_EQ(Occurrences(printed, kHardwareDeptTitle), 3);
  std::size_t third = printed.rfind(kHardwareDeptTitle);
  std::size_t first = printed.find("PP119");
  std::size_t second = printed.find("PP120");
  EXPECT_LT(third, first);
  EXPECT_LT(first, second);
  EXPECT_EQ(Occurrences(printed, "\r\nPP"), 2);
  EXPECT_EQ(printed.back(), '\x0C');
  EXPECT_EQ(Occurrences(printed, "\x0C"), 1);
}

// Category 3 and category 5 records alternate, 70 of each. Counting only category 3 puts the
// second header between T59 and T60; counting all 140 would add a third header after record 118.
TEST_F(PrintoutTest, CategoryListingCountsOnlyItsCategory) {
  WriteConfig(0);
  std::vector<Slot<records::SoftwareRecord>> slots;
  for (int i = 1; i <= 70; ++i) {
    records::SoftwareRecord r = Software("Dept", "Div", "3");
    r.SoftwareTitle.assign("T" + std::to_string(i));
    slots.push_back({r, false});
    slots.push_back({Software("Dept", "Div", "5"), false});
  }
  WriteSoftware(slots);
  ASSERT_EQ(Run("8399"), 0);
  std::string printed = Printed();
  const std::string title = "SOFTWARE LISTING OF GRAPHICS SOFTWARE";
  EXPECT_EQ(Occurrences(printed, title), 2);
  EXPECT_LT(printed.find("T59 "), printed.rfind(title));
  EXPECT_GT(printed.find("T60 "), printed.rfind(title));
  EXPECT_EQ(Occurrences(printed, "\r\nDept"), 70);
}

// The five listings over a data file with no record in use: the header block
// once and the form feed; report 1 and 5 print nothing at all.
struct EmptyCase {
  const char* keys;
  const char* title;  // first header line's text; empty: nothing printed
  // Number of CR LF pairs, blank header lines included; 0 stands for no output at all, not even a
  // form feed.
  int headerLines;
};

// The typed x must come back as X in the title. The two division listings, 3 and 7, have four
// header lines where the other printed ones have five.
const EmptyCase kEmptyCases[] = {
    {"19", "", 0},
    {"2x\rquit\r9", "BELONGING TO THE  X DEPARTMENT ", 5},
    {"3x\rquit\r9", "BELONGING TO THE  X DIVISION ", 4},
    {"49", "DEDICATED SYSTEM LISTING", 5},
    {"59", "", 0},
    {"6x\rquit\r9", "X DEPARTMENT SOFTWARE LISTING", 5},
    {"7x\rquit\r9", "SOFTWARE LISTING OF X DIVISION SOFTWARE", 4},
    {"8199", "SOFTWARE LISTING OF WORD PROCESSING SOFTWARE", 5},
};

void CheckEmptyListing(const std::string& printed, const EmptyCase& c) {
  if (c.headerLines == 0) {
    EXPECT_EQ(printed, "");
    return;
  }
  EXPECT_NE(printed.find(c.title), std::string::npos);
  EXPECT_EQ(Occurrences(printed, "\r\n"), c.headerLines);
  EXPECT_EQ(printed.back(), '\x0C');
  EXPECT_EQ(Occurrences(printed, "\x0C"), 1);
}

TEST_F(PrintoutTest, EmptyDataFilesGiveHeaderBlockAndFormFeed) {
  for (const EmptyCase& c : kEmptyCases) {
    SCOPED_TRACE(c.keys);
    // GoogleTest calls these two once per test, so each case renews them by hand; otherwise files
    // and printed bytes of the case before would carry over.
    TearDown();
    SetUp();
    WriteConfig(0);
    WriteHardware({});
    WriteSoftware({});
    ASSERT_EQ(Run(c.keys), 0);
    CheckEmptyListing(Printed(), c);
  }
}

TEST_F(PrintoutTest, AllDeletedSlotsPrintLikeAnEmptyFileButCountInProgress) {
  for (const EmptyCase& c : kEmptyCases) {
    SCOPED_TRACE(c.keys);
    TearDown();
    SetUp();
    WriteConfig(0);
    // These records satisfy every selection in the table: department X, division X, category 1 and
    // dedicated YES. Only the deleted flag keeps them out of the listings.
    records::SoftwareRecord s = Software("X", "X", "1");
    records::HardwareRecord h = Hardware("X", "X");
    h.DedicatedSystem.assign("YES");
    WriteHardware({{h, true}, {h, true}, {h, true}});
    WriteSoftware({{s, true}, {s, true}, {s, true}});
    ASSERT_EQ(Run(c.keys), 0);
    CheckEmptyListing(Printed(), c);
  }
}

// Names typed on a selection screen: any case of QUIT leaves, a leading
// blank makes it a name, and only the first 15 characters count.
struct SelectionCase {
  const char* typed;
  bool prints;
  const char* selection;  // as it appears in the header line
  int details;
};

// The typed finance departmENT X is cut to 15 characters and then equals the stored name, while
// the 14-character finance depart finds nothing, so a mere prefix does not match. A trailing blank
// also turns QUIT into a name.
const SelectionCase kSelectionCases[] = {
    {"quit", false, "", 0},
    {"Quit", false, "", 0},
    {"QUIT", false, "", 0},
    {" QUIT", true, " QUIT", 0},
    {"QUIT ", true, "QUIT ", 0},
    {"finance departmENT X", true, "FINANCE DEPARTM", 1},
    {"finance departm", true, "FINANCE DEPARTM", 1},
    {"finance depart", true, "FINANCE DEPART", 0},
};

TEST_F(PrintoutTest, SelectionInput) {
  for (const SelectionCase& c : kSelectionCases) {
    SCOPED_TRACE(c.typed);
    TearDown();
    SetUp();
    WriteConfig(0);
    WriteSoftware({{Software("Finance Departm", "D", "1"), false}});
    // A typed quit already returns to the menu, so the closing quit is sent only when the text was
    // taken as a name.
    ASSERT_EQ(Run("6" + std::string(c.typed) + "\r" + (c.prints ? "quit\r" : "") + "9"), 0);
    std::string printed = Printed();
    if (!c.prints) {
      EXPECT_EQ(printed, "");
      continue;
    }
    // 28 is the length of the text after the name, so the title is compared from the first printed
    // byte: for QUIT with one blank that is 41 + 5 + 28 = 74 characters.
    EXPECT_EQ(printed.substr(0, 41 + std::string(c.selection).size() + 28),
              std::string(41, ' ') + c.selection + " DEPARTMENT SOFTWARE LISTING");
    EXPECT_EQ(Occurrences(printed, "\r\n") - 5, c.details);
  }
}

TEST_F(PrintoutTest, SelectionsComeBackUntilQuit) {
  WriteConfig(0);
  WriteHardware(SampleHardware());
  ASSERT_EQ(Run("2finance\rFINANCE\rnobody\rquit\r9"), 0);
  std::string printed = Printed();
  // One form feed per selection, including nobody, which matches no record and still gets its
  // header.
  EXPECT_EQ(Occurrences(printed, "\x0C"), 3);
  EXPECT_EQ(Occurrences(printed, "PP-1001"), 2);
  EXPECT_EQ(Occurrences(printed, "NOBODY DEPARTMENT"), 1);
}

TEST_F(PrintoutTest, PageNumbersStartAtOneForEveryRun) {
  WriteConfig(0);
  WriteHardware(SampleHardware());
  WriteSoftware(SampleSoftware());
  // Report 1 runs twice and report 5 once, each ending on page 4. A page number carried over from
  // the run before would show up as PAGE 5.
  ASSERT_EQ(Run("1159"), 0);
  std::string printed = Printed();
  const std::string pageOne = std::string(34, ' ') + "PAGE 1\r\n";
  EXPECT_EQ(Occurrences(printed, pageOne), 3);
  EXPECT_EQ(Occurrences(printed, std::string(34, ' ') + "PAGE 4\r\n"), 3);
  EXPECT_EQ(Occurrences(printed, std::string(34, ' ') + "PAGE 5\r\n"), 0);
}

// The field compared is upper-cased in the report's buffer only: the
// department printed by the division listing is the field as stored.
TEST_F(PrintoutTest, DivisionListingPrintsTheStoredDepartment) {
  WriteConfig(0);
  WriteSoftware({{Software("MixedCase", "Audit", "1"), false}});
  ASSERT_EQ(Run("7audit\rquit\r9"), 0);
  EXPECT_NE(Printed().find("\r\nMixedCase "), std::string::npos);
}

}  // namespace
}  // namespace printout_test
