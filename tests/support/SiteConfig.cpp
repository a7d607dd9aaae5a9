/*
 * Builds the configuration as a zero-filled string patched at fixed offsets, then writes it whole.
 */
#include "tests/support/SiteConfig.h"

#include <stdexcept>

#include "tests/support/WholeFiles.h"

namespace test_support {

std::string SiteConfigBytes(std::string_view siteName, std::uint16_t printerType) {
  if (siteName.size() > 37) throw std::invalid_argument("a site name has at most 37 characters");
  std::string bytes(42, '\0');
  bytes[0] = static_cast<char>(siteName.size());
  // Replaces as many characters as it inserts, so the length stays 42; a full name of 37 ends at
  // byte 37, just before the printer type.
  bytes.replace(1, siteName.size(), siteName);
  bytes[38] = static_cast<char>(printerType & 0xFF);
  bytes[39] = static_cast<char>(printerType >> 8);
  return bytes;
}

void WriteSiteConfig(const std::string& directory, std::string_view siteName,
                     std::uint16_t printerType) {
  WriteFile(directory + "/QEL.CFG", SiteConfigBytes(siteName, printerType));
}

}  // namespace test_support
