/*
 * Reads and encodes the fixed-size configuration record and tells whether its file is there.
 * EncodeConfigRecord and ReadConfigRecord are each other's inverse for site names of up to 37
 * characters, and must change together.
 */
#include "records/ConfigRecord.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/Files.h"

namespace records {

bool ConfigFilePresent() {
  std::unique_ptr<platform::File> file;
  if (platform::Files().Open(kConfigFileName, platform::OpenMode::kReadOnly, &file) != 0 || !file) {
    return false;
  }
  // A directory opens for reading too; only a read tells it from a file.
  std::uint8_t byte = 0;
  std::size_t transferred = 0;
  // Only the code counts, not how much was transferred: a file of 10 bytes is present here, though
  // ReadConfigRecord refuses it as too short.
  const bool readable = file->ReadAt(0, &byte, 1, &transferred) == platform::dos::kOk;
  file->Close();
  return readable;
}

std::array<std::uint8_t, kConfigRecordSize> EncodeConfigRecord(const ConfigRecord& config) {
  std::array<std::uint8_t, kConfigRecordSize> bytes {};
  // A name of 40 characters gives length byte 37 and fills bytes 1 to 37, ending just before
  // PrinterType at 38.
  const std::size_t length = std::min<std::size_t>(config.SiteName.size(), kSiteNameMax);
  bytes[0] = static_cast<std::uint8_t>(length);
  std::copy_n(config.SiteName.begin(), length, bytes.begin() + 1);
  // Taken as unsigned so that a negative type splits into plain bytes: -2 is 0xFFFE, stored as FE
  // FF.
  const auto type = static_cast<std::uint16_t>(config.PrinterType);
  bytes[kPrinterTypeOffset] = static_cast<std::uint8_t>(type & 0xFF);
  bytes[kPrinterTypeOffset + 1] = static_cast<std::uint8_t>(type >> 8);
  return bytes;
}

int ReadConfigRecord(ConfigRecord& config) {
  std::unique_ptr<platform::File> file;
  int code = platform::Files().Open(kConfigFileName, platform::OpenMode::kReadOnly, &file);
  if (code != platform::dos::kOk) return code;
  if (!file) return platform::dos::kInvalidHandle;

  std::uint8_t bytes[kConfigRecordSize] = {};
  std::size_t transferred = 0;
  code = file->ReadAt(0, bytes, sizeof bytes, &transferred);
  // Closed before either code is judged, so a failed read does not leave the file open; the read's
  // code is reported ahead of the close's.
  const int closeCode = file->Close();
  if (code != platform::dos::kOk) return code;
  if (transferred < sizeof bytes) return platform::dos::kDiskRead;
  if (closeCode != platform::dos::kOk) return closeCode;

  // The installation program writes at most 37 characters; a larger length
  // byte would reach into PrinterType, so it is capped.
  const int length = bytes[0] > kSiteNameMax ? kSiteNameMax : bytes[0];
  // `config` is first touched here, so after a failure the caller's record is as it was.
  config.SiteName.assign(reinterpret_cast<const char*>(bytes + 1), length);
  config.PrinterType = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(bytes[kPrinterTypeOffset]) |
      static_cast<std::uint16_t>(bytes[kPrinterTypeOffset + 1]) << 8);
  return platform::dos::kOk;
}

}  // namespace records
