// The printer byte stream (what LPT1 receives) laid out as the printer lays
// it out: text placed in columns and lines, pages broken at form feeds and at
// the paper length, each line in the pitch it was printed in.
//
// What the stream may hold and what it does:
//   CR                   back to column 1        LF   next line (same column)
//   FF                   next page               HT   next multiple of 8
//   BS                   one column back         SI, ESC SI   condensed pitch
//   DC2                  normal pitch            ESC @        reset: normal pitch
//   ESC ! n              master select: condensed when bit 2 of n is set
//   ESC * 0 / ESC * 2    condensed / normal pitch (printer type 2)
//   ESC E [d [d]]        emphasis; up to two digits after it belong to it
//   ESC & k 2 S / 0 S    PCL pitch: compressed / 10 characters per inch; other
//                        PCL parameterized sequences (ESC ( s 3 B) are skipped
//   ESC x                any other escape: the two bytes are skipped
//   other control bytes  skipped
//   every other byte     a code page 437 glyph in the next column
// A sequence cut off by the end of the stream is dropped. Lines wider than
// kMaxColumns keep their first kMaxColumns columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace print {

constexpr int kLinesPerPage = 66;  // 11-inch paper at 6 lines per inch
constexpr std::size_t kMaxColumns = 1000;

struct PrintedLine {
  bool condensed = false;  // the pitch its first glyph was printed in
  std::string cells;       // code page 437 codes from column 1; blanks between
};

struct PrintedPage {
  std::vector<PrintedLine> lines;  // kLinesPerPage of them
};

class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void Page(const PrintedPage& page) = 0;
};

class PrinterStream {
 public:
  explicit PrinterStream(PageSink& sink);

  // Takes the next bytes of the stream; whole pages go to the sink as soon as
  // they are complete.
  void Feed(std::string_view bytes);
  // Ends the stream: the last page goes to the sink when anything was
  // printed on it.
  void Finish();

 private:
  enum class State { kText, kEscape, kMasterSelect, kStar, kEmphasis, kPclGroup, kPclValue };

  void Text(unsigned char byte);
  void Escape(unsigned char byte);
  void PclValue(unsigned char byte);
  void Put(unsigned char code);
  void NextLine();
  void EndPage();

  PageSink& sink_;
  PrintedPage page_;
  bool printed_ = false;  // something was placed on the current page
  int line_ = 0;
  std::size_t column_ = 0;
  bool condensed_ = false;
  State state_ = State::kText;
  int digits_ = 0;       // of ESC E taken so far
  char pclGroup_ = 0;
  std::string pclValue_;
};

}  // namespace print
