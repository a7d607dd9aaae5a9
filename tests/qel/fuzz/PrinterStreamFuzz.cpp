// Fuzz target of the printer stream's layout: whatever the bytes (unknown or
// cut-off escape sequences, binary garbage), it must not crash or touch
// memory out of bounds; every page has its 66 lines, none wider than the
// limit; and the pages do not depend on how the stream was cut into pieces.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "print/PrinterStream.h"

namespace {

struct Collected final : print::PageSink {
  std::vector<std::string> pages;
  void Page(const print::PrintedPage& page) override {
    if (page.lines.size() != static_cast<std::size_t>(print::kLinesPerPage)) std::abort();
    std::string flat;
    for (const print::PrintedLine& line : page.lines) {
      if (line.cells.size() > print::kMaxColumns) std::abort();
      flat += line.condensed ? 'c' : 'n';
      flat += line.cells;
      flat += '\n';
    }
    pages.push_back(std::move(flat));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Collected whole;
  print::PrinterStream one(whole);
  one.Feed(bytes);
  one.Finish();

  // The same bytes in pieces cut where the first byte says.
  Collected pieces;
  print::PrinterStream many(pieces);
  const std::size_t step = size > 0 ? 1 + data[0] % 7 : 1;
  for (std::size_t at = 0; at < size; at += step) many.Feed(bytes.substr(at, step));
  many.Finish();
  if (whole.pages != pieces.pages) std::abort();
  return 0;
}
