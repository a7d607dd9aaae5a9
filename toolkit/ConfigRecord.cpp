#include "toolkit/ConfigRecord.h"

#include <cstdint>
#include <memory>

#include "platform/Files.h"

namespace toolkit {

namespace {
constexpr int kSiteNameMax = 37;
constexpr int kPrinterTypeOffset = 38;
}  // namespace

bool ConfigFilePresent() {
  std::unique_ptr<platform::File> file;
  if (platform::Files().Open(kConfigFileName, platform::OpenMode::kReadOnly, &file) != 0 || !file) {
    return false;
  }
  // A directory opens for reading too; only a read tells it from a file.
  std::uint8_t byte = 0;
  std::size_t transferred = 0;
  // Only the code counts, not the number of bytes: an empty file whose read reports kOk is
  // present, yet ReadConfigRecord then returns kDiskRead.
  const bool readable = file->ReadAt(0, &byte, 1, &transferred) == platform::dos::kOk;
  file->Close();
  return readable;
}

int ReadConfigRecord(ConfigRecord& config) {
  std::unique_ptr<platform::File> file;
  int code = platform::Files().Open(kConfigFileName, platform::OpenMode::kReadOnly, &file);
  if (code != platform::dos::kOk) return code;
  if (!file) return platform::dos::kInvalidHandle;

  std::uint8_t bytes[kConfigRecordSize] = {};
  std::size_t transferred = 0;
  code = file->ReadAt(0, bytes, sizeof bytes, &transferred);
  // Closed before any check, so no failure leaves the file open. A read error takes precedence
  // over a close error, and `config` stays unchanged on both.
  const int closeCode = file->Close();
  if (code != platform::dos::kOk) return code;
  if (transferred < sizeof bytes) return platform::dos::kDiskRead;
  if (closeCode != platform::dos::kOk) return closeCode;

  // The installation program writes at most 37 characters; a larger length
  // byte would reach into PrinterType, so it is capped.
  const int length = bytes[0] > kSiteNameMax ? kSiteNameMax : bytes[0];
  config.SiteName.assign(reinterpret_cast<const char*>(bytes + 1), length);
  config.PrinterType = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(bytes[kPrinterTypeOffset]) |
      static_cast<std::uint16_t>(bytes[kPrinterTypeOffset + 1]) << 8);
  return platform::dos::kOk;
}

}  // namespace toolkit
