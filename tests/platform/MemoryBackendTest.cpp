// What the test backend records: tones, delays, printer bytes, the clock,
// and its screen snapshots.
#include <string>
#include <vector>

#include "ConsoleFixture.h"
#include "platform/Files.h"

namespace platform::test {
namespace {

using MemoryBackendRecords = ConsoleTest;

// Console calls go in and the backend's records are read back, which shows that other tests can
// rely on those records. A tone's length is not measured but added up from the delays requested
// while it sounds, so the results do not depend on real time.
TEST_F(MemoryBackendRecords, TonesLastUntilNoSound) {
  Sound(220);
  Delay(200);
  NoSound();
  Sound(440);
  Sound(880);  // replaces the running tone
  Delay(50);
  Delay(25);
  // 440 was replaced before a delay, so it is kept with length 0, and 880 gets 50 + 25 = 75.
  const std::vector<MemoryBackend::Tone> expected = {
      {220, 200}, {440, 0}, {880, 75}};
  EXPECT_EQ(backend.Tones(), expected);
  NoSound();
  NoSound();  // a second NoSound adds nothing
  EXPECT_EQ(backend.Tones(), expected);
  EXPECT_EQ(backend.TotalDelayMs(), 275);
  EXPECT_EQ(backend.Delays(), (std::vector<int>{200, 50, 25}));
}

TEST_F(MemoryBackendRecords, PrinterCapturesBytesOrFails) {
  // The explicit length of 10 keeps the final zero byte, which a plain string constructor would
  // drop.
  const std::string bytes("\x1B@line\r\n\x0C\0", 10);
  EXPECT_EQ(PrinterWrite(bytes), 0);
  backend.FailPrinterWrites(dos::kDiskWrite);
  EXPECT_EQ(PrinterWrite("lost"), dos::kDiskWrite);
  backend.FailPrinterWrites(0);
  EXPECT_EQ(PrinterWrite("ok"), 0);
  // The refused "lost" leaves no bytes behind.
  EXPECT_EQ(backend.PrinterBytes(), bytes + "ok");
}

TEST_F(MemoryBackendRecords, ClockIsFixedAndSettable) {
  const DateTime start = Now();
  EXPECT_EQ(start.year, 2026);
  EXPECT_EQ(start.month, 12);
  EXPECT_EQ(start.day, 22);
  EXPECT_EQ(start.hour, 9);
  EXPECT_EQ(start.minute, 5);
  EXPECT_EQ(start.second, 7);
  backend.SetNow({1999, 2, 3, 4, 5, 6});
  EXPECT_EQ(Now().year, 1999);
  EXPECT_EQ(Now().second, 6);
}

TEST_F(MemoryBackendRecords, Snapshots) {
  GoTo(3, 2);
  SetTextAttribute(0x1F);
  Write("\xC9Hi");
  const std::vector<std::string> rows = backend.TextRows();
  ASSERT_EQ(rows.size(), 25u);
  // The vector counts rows from 0 while screen coordinates start at 1, so rows[1] is row 2.
  EXPECT_EQ(rows[1].substr(0, 6), "  \xC9Hi ");
  EXPECT_EQ(rows[1].size(), 80u);
  EXPECT_EQ(backend.Char(3, 2), 0xC9);
  EXPECT_EQ(backend.Attr(4, 2), 0x1F);
  // Two hex digits per cell: two cells of 07, three of 1F for the written text, then 07 again. The
  // run form below says the same as 2 + 3 + 75 = 80 cells.
  EXPECT_EQ(backend.AttrHex(2).substr(0, 12), "07071F1F1F07");
  EXPECT_EQ(backend.AttrHex(2).size(), 160u);
  EXPECT_EQ(backend.AttrRuns(2), "07*2 1F*3 07*75");
  EXPECT_EQ(backend.CursorX(), 6);
  EXPECT_EQ(backend.CursorY(), 2);
}

}  // namespace
}  // namespace platform::test
