/*
 * Maps a printer type to its start and reset byte strings; a type outside 1 to 4 gives empty ones,
 * so sending them queues nothing.
 */
#include "reports/PrinterControl.h"

namespace reports {

bool HasSequences(std::int16_t printerType) {
  return printerType >= 1 && printerType <= 4;
}

std::string StartSequence(std::int16_t printerType) {
  switch (printerType) {
    case 1:
    case 3:
      return std::string("\x1B\x0F", 2);
    case 2:
      return std::string("\x1B\x2A\x30\x1B\x45\x31\x30\x1B\x5B", 9);
    case 4:
      return std::string("\x1B\x26\x6B\x32\x53", 5);
    default:
      return std::string();
  }
}

std::string ResetSequenceFor(std::int16_t printerType) {
  switch (printerType) {
    case 1:
      return std::string("\x1B\x40", 2);
    case 2:
      return std::string("\x1B\x2A\x32", 3);
    case 3:
      // The explicit length keeps the trailing zero byte, which construction from a plain C string
      // would drop.
      return std::string("\x1B\x21\x00", 3);
    case 4:
      return std::string("\x1B\x26\x6B\x30\x53", 5);
    default:
      return std::string();
  }
}

}  // namespace reports
