// The printer stream's layout against the sequences printout really sends:
// for every printer type, the start sequence gives condensed lines, the reset
// sequence normal ones, and neither leaves a byte on the page; and the page
// breaks of the paper length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/PrinterControl.h"
#include "print/PrinterStream.h"

namespace {

struct Pages final : print::PageSink {
  std::vector<print::PrintedPage> pages;
  void Page(const print::PrintedPage& page) override { pages.push_back(page); }
};

Pages Laid(const std::string& bytes) {
  Pages sink;
  print::PrinterStream stream(sink);
  stream.Feed(bytes);
  stream.Finish();
  return sink;
}

TEST(PrinterStream, EveryPrinterTypesSequencesSetThePitchAndPrintNothing) {
  for (std::int16_t type = 1; type <= 4; ++type) {
    SCOPED_TRACE(type);
    const std::string bytes = reports::StartSequence(type) + "WIDE\r\n" +
                              reports::ResetSequenceFor(type) + "NORMAL\r\n";
    const Pages laid = Laid(bytes);
    ASSERT_EQ(laid.pages.size(), 1u);
    const auto& lines = laid.pages[0].lines;
    EXPECT_EQ(lines[0].cells, "WIDE");
    EXPECT_TRUE(lines[0].condensed);
    EXPECT_EQ(lines[1].cells, "NORMAL");
    EXPECT_FALSE(lines[1].condensed);
    EXPECT_EQ(lines[2].cells, "");
  }
  // A type without sequences prints in normal pitch.
  EXPECT_FALSE(Laid(reports::StartSequence(0) + "TEXT\r\n").pages[0].lines[0].condensed);
}

TEST(PrinterStream, PagesBreakAtFormFeedsAndAtThePaperLength) {
  std::string bytes;
  for (int line = 1; line <= 70; ++line) bytes += "L" + std::to_string(line) + "\r\n";
  bytes += "\x0c" "AFTER\r\n\x0c" "\x1b@";  // control bytes alone make no page
  const Pages laid = Laid(bytes);
  ASSERT_EQ(laid.pages.size(), 3u);
  EXPECT_EQ(laid.pages[0].lines[65].cells, "L66");
  EXPECT_EQ(laid.pages[1].lines[0].cells, "L67");
  EXPECT_EQ(laid.pages[1].lines[3].cells, "L70");
  EXPECT_EQ(laid.pages[2].lines[0].cells, "AFTER");
}

}  // namespace
