// QEL.CFG as the site's installation program writes it, for tests that
// start a program in a data set. The layout is written out here on its own,
// not taken from the programs' reader, so that the tests check that reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace test_support {

// The 42 bytes: the site name as a length byte and its characters (at most
// 37), the printer type as a 16-bit little-endian number at byte 38, zeros
// elsewhere.
std::string SiteConfigBytes(std::string_view siteName, std::uint16_t printerType);

// Writes QEL.CFG in `directory` ("." for the current one).
void WriteSiteConfig(const std::string& directory, std::string_view siteName,
                     std::uint16_t printerType);

}  // namespace test_support
