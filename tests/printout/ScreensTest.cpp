// What the screens show: the title and menu windows, the main menu with its
// counts, a selection screen, the category menu and the progress window.
// Menu positions are relative to the menu window, whose (1, 1) is screen
// column 5, row 3.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "platform/ScreenModel.h"
#include "tests/printout/PrintoutFixture.h"
#include "tests/printout/SampleData.h"
#include "tests/support/WholeFiles.h"

namespace printout_test {
namespace {

constexpr std::uint8_t kWhiteOnBlue = 0x1F;
constexpr std::uint8_t kWhiteOnMagenta = 0x5F;

// Text of the menu window at (column, row), `length` characters.
std::string MenuText(platform::MemoryBackend& b, int column, int row, std::size_t length) {
  return b.Row(row + 2).substr(static_cast<std::size_t>(column + 3), length);
}

std::uint8_t MenuAttr(platform::MemoryBackend& b, int column, int row) {
  return b.Attr(column + 4, row + 2);
}

struct TextAt {
  int column, row;
  std::string text;
  std::uint8_t attr;
};

void ExpectTexts(platform::MemoryBackend& b, const std::vector<TextAt>& texts) {
  for (const TextAt& t : texts) {
    EXPECT_EQ(MenuText(b, t.column, t.row, t.text.size()), t.text)
        << "at (" << t.column << ", " << t.row << ")";
    EXPECT_EQ(MenuAttr(b, t.column, t.row), t.attr) << "at (" << t.column << ", " << t.row << ")";
  }
}

class Screens : public PrintoutTest {
 protected:
  void SetUp() override {
    PrintoutTest::SetUp();
    WriteConfig(1);
    WriteHardware(SampleHardware());
    WriteSoftware(SampleSoftware());
  }
};

TEST_F(Screens, MainMenu) {
  RunUntilWaiting("");
  platform::MemoryBackend& b = Backend();
  // The title window's cyan frame and its title, centred in the top border.
  EXPECT_EQ(b.Char(1, 1), 201);
  EXPECT_EQ(b.Attr(1, 1), 0x03);
  EXPECT_EQ(b.Char(79, 25), 188);
  EXPECT_EQ(b.Row(1).substr(25, 26), "   QEL PRINTOUT PROGRAM   ");
  ExpectTexts(b, {
      {10, 2, "                   VERSION - 2.12", kWhiteOnBlue},
      {20, 3, "RECORDS IN USE:  4 HARDWARE 5 SOFTWARE", kWhiteOnMagenta},
      {11, 7, "1.  Print ALL QEL Hardware Information Only", kWhiteOnBlue},
      {11, 11, "5.  Print ALL QEL Software Information ", kWhiteOnBlue},
      {11, 15, "9.  Exit and Return to Main Menu", kWhiteOnBlue},
      {24, 17, " Enter Choice:   ", kWhiteOnMagenta},
  });
  // The frame: corners, separator on row 5, sides.
  const struct { int column, row; std::uint8_t code; } kFrame[] = {
      {2, 1, 201}, {3, 1, 205}, {69, 1, 205}, {70, 1, 187}, {2, 5, 204}, {70, 5, 185},
      {2, 21, 200}, {70, 21, 188}, {2, 12, 186}, {70, 3, 186}, {71, 1, ' '}};
  for (const auto& f : kFrame) {
    EXPECT_EQ(b.Char(f.column + 4, f.row + 2), f.code) << f.column << "," << f.row;
  }
  EXPECT_EQ(b.CursorX(), 39 + 4);
  EXPECT_EQ(b.CursorY(), 17 + 2);
}

TEST_F(Screens, SelectionScreenWithEcho) {
  RunUntilWaiting("6abc");
  platform::MemoryBackend& b = Backend();
  ExpectTexts(b, {
      {20, 2, "     QEL PRINT MENU - ver 2.12", kWhiteOnBlue},
      {10, 4, "  PRINT SOFTWARE INFORMATION BY SELECT DEPARTMENT", kWhiteOnBlue},
      {20, 6, "TOTAL SOFTWARE RECORDS IN USE:  5", kWhiteOnMagenta},
      {20, 10, "ENTER THE DEPARTMENT NAME TO LIST", kWhiteOnBlue},
      {20, 12, "             or", kWhiteOnBlue},
      {20, 14, " QUIT to Return to the Main Menu", kWhiteOnBlue},
      {20, 16, "  SELECTION: ", kWhiteOnBlue},
      {32, 16, " abc______________", kWhiteOnMagenta},
  });
  // The separator moved from row 5 to row 8; the bar's last cell is magenta
  // on magenta.
  EXPECT_EQ(b.Char(2 + 4, 5 + 2), 186);
  EXPECT_EQ(b.Char(3 + 4, 5 + 2), 255);
  EXPECT_EQ(b.Char(2 + 4, 8 + 2), 204);
  EXPECT_EQ(b.Char(70 + 4, 8 + 2), 185);
  EXPECT_EQ(MenuAttr(b, 50, 16), 0x55);
}

TEST_F(Screens, SelectionScreenCountsAreReadAfresh) {
  RunUntilWaiting("3");
  EXPECT_EQ(MenuText(Backend(), 20, 6, 33), "TOTAL HARDWARE RECORDS IN USE:  4");
  EXPECT_EQ(MenuText(Backend(), 20, 4, 26), "  PRINT BY SELECT DIVISION");
}

TEST_F(Screens, CategoryMenu) {
  RunUntilWaiting("8");
  ExpectTexts(Backend(), {
      {10, 3, " QEL SOFTWARE CATEGORY CODES", kWhiteOnBlue},
      {22, 4, "   RECORDS IN USE:  5  ", kWhiteOnMagenta},
      {20, 7, "1.  WORD PROCESSING PROGRAMS", kWhiteOnBlue},
      {20, 14, "8.  OTHER CATEGORY OF PROGRAMS", kWhiteOnBlue},
      {20, 15, "9.  EXIT AND RETURN TO MAIN PRINTOUT MENU", kWhiteOnBlue},
      {14, 17, " ENTER NUMBER FOR CORRESPONDING PROGRAM: ", kWhiteOnMagenta},
  });
  EXPECT_EQ(Backend().CursorX(), 55 + 4);
  // After a key that selects nothing the frame is drawn in white on magenta.
  TearDown();
  SetUp();
  RunUntilWaiting("8x");
  EXPECT_EQ(MenuAttr(Backend(), 2, 1), kWhiteOnMagenta);
  EXPECT_EQ(MenuAttr(Backend(), 10, 3), kWhiteOnMagenta);
}

// The category menu's frame and title line take the colours current when it
// is drawn: white on blue at first and after a report, white on magenta after
// a key that changed nothing (also a two-code key).
TEST_F(Screens, CategoryMenuFrameColours) {
  const struct {
    const char* keys;
    bool extendedKeyLast;
    std::uint8_t frame;
  } kCases[] = {
      {"8", false, kWhiteOnBlue},      {"8x", false, kWhiteOnMagenta},
      {"81", false, kWhiteOnBlue},     {"8x1", false, kWhiteOnBlue},
      {"81x", false, kWhiteOnMagenta}, {"8", true, kWhiteOnMagenta},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.keys) + (c.extendedKeyLast ? " F2" : ""));
    TearDown();
    SetUp();
    if (c.extendedKeyLast) {
      Backend().PushKeys(c.keys);
      Backend().PushExtended(platform::MemoryBackend::kF2);
      RunUntilWaiting("");
    } else {
      RunUntilWaiting(c.keys);
    }
    EXPECT_EQ(MenuAttr(Backend(), 2, 1), c.frame);
    EXPECT_EQ(MenuAttr(Backend(), 70, 21), c.frame);
    EXPECT_EQ(MenuAttr(Backend(), 10, 3), c.frame);
    // The items are always white on blue, the prompt white on magenta.
    EXPECT_EQ(MenuAttr(Backend(), 20, 7), kWhiteOnBlue);
    EXPECT_EQ(MenuAttr(Backend(), 14, 17), kWhiteOnMagenta);
    EXPECT_EQ(MenuText(Backend(), 20, 15, 9), "9.  EXIT ");
  }
}

// Captures the progress window's count row at every printer write: the
// reports hand their output over at least when they end, with the window
// showing the last slot read.
class ProgressWatcher : public platform::MemoryBackend {
 public:
  int PrinterWrite(std::string_view bytes) override {
    countRow = platform::CurrentScreen().Row(14);
    titleRow = platform::CurrentScreen().Row(10);
    attr = platform::CurrentScreen().Attr(20, 14);
    return MemoryBackend::PrinterWrite(bytes);
  }
  std::string countRow, titleRow;
  std::uint8_t attr = 0;
};

struct ProgressCase {
  const char* keys;
  const char* title;
  const char* count;  // from the label on, at screen column 17
};

TEST_F(Screens, ProgressWindowCountsEverySlot) {
  const ProgressCase kCases[] = {
      {"1", "    QEL COMPLETE HARDWARE RECORD PRINT OUT ", "              RECORD NUMBER 5 "},
      {"2x\r", "   QEL PRINT OUT OF HARDWARE BY DEPARTMENT", "              RECORD NUMBER 0 5 "},
      {"3x\r", "   QEL PRINT OUT OF HARDWARE BY DIVISION", "               RECORD NUMBER 05 "},
      {"4", "      QEL PRINT OUT OF DEDICATED SYSTEMS", "               RECORD NUMBER 05 "},
      {"5", "    QEL PRINT OUT OF ALL SOFTWARE INFORMATION", "               RECORD NUMBER 06 "},
      {"6x\r", "    QEL PRINTOUT OF SOFTWARE BY DEPARTMENT", "               RECORD NUMBER 06 "},
      {"7x\r", "      QEL PRINTOUT OF SOFTWARE BY DIVISION", "               RECORD NUMBER 06 "},
      {"81", "     QEL PRINTOUT OF SOFTWARE BY CATAGORY", "               RECORD NUMBER 06 "},
  };
  for (const ProgressCase& c : kCases) {
    SCOPED_TRACE(c.keys);
    TearDown();
    SetUp();
    // No control sequences: the last printer write is the report's own.
    WriteConfig(0);
    ProgressWatcher watcher;
    UseBackend(&watcher);
    RunUntilWaiting(c.keys);
    EXPECT_EQ(watcher.titleRow.substr(16, std::string(c.title).size()), c.title);
    EXPECT_EQ(watcher.countRow.substr(16, std::string(c.count).size()), c.count);
    EXPECT_EQ(watcher.attr, 0x60);  // black on yellow (shown brown)
  }
}

// A read that fails during a pass is reported over the count of the slot it
// failed at, though counts are written only every so many slots: the data
// file loses its records from 100 on between the start and report 1.
TEST_F(Screens, ReadErrorDuringAPassShowsTheSlotBeingRead) {
  class CutOnReport : public platform::MemoryBackend {
   public:
    int NextKeyByte(bool wait) override {
      if (cut && countRow.empty()) countRow = platform::CurrentScreen().Row(14);
      const int key = MemoryBackend::NextKeyByte(wait);
      if (key == '1' && !cut) {
        cut = true;
        std::filesystem::resize_file("qel.DAT", 100 * sizeof(records::HardwareRecord));
      }
      return key;
    }
    bool cut = false;
    std::string countRow;  // at the first key read after the cut: the error's
  };
  std::vector<Slot<records::HardwareRecord>> slots(200, {SampleHardware()[0].record, false});
  WriteHardware(slots);
  CutOnReport backend;
  UseBackend(&backend);
  Run("1 9");
  ASSERT_TRUE(backend.cut);
  EXPECT_EQ(backend.countRow.substr(16, 32), "              RECORD NUMBER 100 ") << backend.countRow;
  const std::string errors = test_support::ReadFileIfAny("KEYFILE.ERR");
  EXPECT_NE(errors.find("Record: 100\r\n"), std::string::npos) << errors;
}

}  // namespace
}  // namespace printout_test
