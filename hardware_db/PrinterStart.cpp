/*
 * Maps a printer type to its start bytes; an unlisted type gives an empty string, which the
 * listing does not send.
 */
#include "hardware_db/PrinterStart.h"

namespace hardware_db {

std::string ListingStartSequence(int printerType) {
  switch (printerType) {
    case 1:
    case 3:
    case 6:
      return "\x1B\x0F";
    case 2:
      return "\x1B\x2A\x30\x1B\x45\x31\x30\x1B\x5B";
    case 4:
      return "\x1B\x26\x6B\x32\x53";
    default:
      return "";
  }
}

}  // namespace hardware_db
