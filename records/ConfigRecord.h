// "QEL.CFG", written by the installation program and read by all three
// programs: its first 42-byte record.
//
//   OFFSET  SIZE  FIELD
//        0    38  SiteName: length byte (0..37) and characters
//       38     2  PrinterType: 16-bit signed, little-endian
//       40     2  not read
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace records {

constexpr int kConfigRecordSize = 42;
constexpr int kSiteNameMax = 37;
constexpr int kPrinterTypeOffset = 38;
constexpr const char* kConfigFileName = "QEL.CFG";

struct ConfigRecord {
  std::string SiteName;          // a length byte above 37 is taken as 37
  std::int16_t PrinterType = 0;
};

// True when QEL.CFG can be opened and read as a file. The file is only ever
// read, so a read-only QEL.CFG (as on a data set that cannot be written) is
// present; FileExists, which asks for reading and writing, would call it
// missing. A directory of that name, or anything else that cannot be read,
// is missing.
bool ConfigFilePresent();

// What a program that found no QEL.CFG says after its own message, once its
// screen is gone (after "<program>: ").
inline constexpr char kHowToMakeConfig[] =
    "no QEL.CFG here; make one with: qel init --site NAME --printer TYPE";

// The 42 bytes of the record: the site name cut to 37 characters, unused
// bytes zero.
std::array<std::uint8_t, kConfigRecordSize> EncodeConfigRecord(const ConfigRecord& config);

// Reads the first record of QEL.CFG. Returns 0, or the DOS-style code of the
// failure: the file cannot be opened, or is shorter than 42 bytes (100).
int ReadConfigRecord(ConfigRecord& config);

}  // namespace records
