/*
 * Runs printer bytes through a state machine and collects the glyphs in one page that is reused.
 * Feed chooses the handler by state_, which lasts between calls, so an escape sequence may be
 * split across two of them. Text moves the position or hands a glyph to Put, and EndPage passes
 * the page to the sink and clears it. Finish must follow the last Feed, or a page still being
 * filled is not sent.
 */
#include "print/PrinterStream.h"

#include <cstdlib>

namespace print {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::size_t kMaxPclValue = 16;

bool IsPclValueChar(unsigned char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

}  // namespace

PrinterStream::PrinterStream(PageSink& sink) : sink_(sink) {
  page_.lines.resize(kLinesPerPage);
}

void PrinterStream::Feed(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kText:
        Text(byte);
        break;
      case State::kEscape:
        Escape(byte);
        break;
      case State::kMasterSelect:
        condensed_ = (byte & 0x04) != 0;
        state_ = State::kText;
        break;
      case State::kStar:
        if (byte == '0') condensed_ = true;
        if (byte == '2') condensed_ = false;
        state_ = State::kText;
        break;
      case State::kEmphasis:
        if (byte >= '0' && byte <= '9' && digits_ < 2) {
          ++digits_;
        } else {
          // The byte that ends the digits is not part of the sequence and is handled as text:
          // after ESC E, "125" takes 1 and 2 and prints the 5.
          state_ = State::kText;
          Text(byte);
        }
        break;
      case State::kPclGroup:
        if (byte >= 0x60 && byte <= 0x7E) {
          pclGroup_ = static_cast<char>(byte);
          pclValue_.clear();
          state_ = State::kPclValue;
        } else if (IsPclValueChar(byte)) {  // ESC ( 8 U: no group character
          pclGroup_ = 0;
          pclValue_.assign(1, static_cast<char>(byte));
          state_ = State::kPclValue;
        } else {
          state_ = State::kText;
          Text(byte);
        }
        break;
      case State::kPclValue:
        PclValue(byte);
        break;
    }
  }
}

void PrinterStream::Escape(unsigned char byte) {
  state_ = State::kText;
  switch (byte) {
    case 0x0F: condensed_ = true; return;
    case '@': condensed_ = false; return;
    case '!': state_ = State::kMasterSelect; return;
    case '*': state_ = State::kStar; return;
    case 'E': digits_ = 0; state_ = State::kEmphasis; return;
    default: break;
  }
  // '!' and '*' lie in this range too, but the switch has already returned for them.
  if (byte >= 0x21 && byte <= 0x2F) state_ = State::kPclGroup;
  // Any other escape is the two bytes, skipped.
}

void PrinterStream::PclValue(unsigned char byte) {
  if (IsPclValueChar(byte)) {
    // Characters past the limit are dropped but still consumed, so an overlong value does not end
    // up printed as text.
    if (pclValue_.size() < kMaxPclValue) pclValue_ += static_cast<char>(byte);
    return;
  }
  const bool more = byte >= 0x60 && byte <= 0x7E;   // lower case: another follows
  const bool last = byte >= 0x40 && byte <= 0x5E;   // upper case: the end
  if (!more && !last) {
    state_ = State::kText;
    Text(byte);
    return;
  }
  // Both forms compare as upper case: 's' (0x73) becomes 'S' (0x53). After a lower-case one the
  // group stays in force for the next value.
  const char parameter = static_cast<char>(more ? byte - 0x20 : byte);
  if (pclGroup_ == 'k' && parameter == 'S') {
    const int value = std::atoi(pclValue_.c_str());
    condensed_ = value == 2;
  }
  pclValue_.clear();
  if (last) state_ = State::kText;
}

void PrinterStream::Text(unsigned char byte) {
  switch (byte) {
    case '\r': column_ = 0; return;
    case '\n': NextLine(); return;
    case '\f': EndPage(); return;
    // From column 0 this gives 8, and from 8 it gives 16. Nothing is stored here; Put fills the
    // gap when a glyph follows.
    case '\t': column_ = (column_ / 8 + 1) * 8; return;
    case '\b': if (column_ > 0) --column_; return;
    case 0x0F: condensed_ = true; return;
    case 0x12: condensed_ = false; return;
    case kEsc: state_ = State::kEscape; return;
    default: break;
  }
  if (byte < 0x20 || byte == 0x7F) return;
  Put(byte);
}

void PrinterStream::Put(unsigned char code) {
  if (column_ >= kMaxColumns) return;
  PrintedLine& line = page_.lines[static_cast<std::size_t>(line_)];
  if (code != ' ') {
    // Must come before the resize below, which makes the line non-empty; a later pitch change
    // leaves the line as it is.
    if (line.cells.empty()) line.condensed = condensed_;
    // Columns passed over by blanks or tabs are filled in here. On overprinting, a later glyph
    // replaces the earlier one, while a blank erases nothing.
    if (line.cells.size() <= column_) line.cells.resize(column_ + 1, ' ');
    line.cells[column_] = static_cast<char>(code);
    printed_ = true;
  }
  ++column_;
}

void PrinterStream::NextLine() {
  if (++line_ < kLinesPerPage) return;
  EndPage();
}

void PrinterStream::EndPage() {
  sink_.Page(page_);
  // Lines are emptied, not removed, because Put indexes them by line_ unchecked. The pitch in
  // condensed_ carries over to the next page.
  for (PrintedLine& line : page_.lines) {
    line.cells.clear();
    line.condensed = false;
  }
  printed_ = false;
  line_ = 0;
  column_ = 0;
}

void PrinterStream::Finish() {
  if (printed_) EndPage();
  state_ = State::kText;
}

}  // namespace print
