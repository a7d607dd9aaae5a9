/*
 * Helpers around the site's configuration record, which share no state. One checks a typed name
 * against the record's limit, one words a printer type, and one finds the file's actual name. The
 * writer encodes the whole record and puts it out through a replacement that is committed last.
 */
#include "tools/SiteConfig.h"

#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "platform/Cp437Text.h"

namespace tools {

bool SiteNameToRecord(const std::string& utf8, std::string& stored, std::string& reason) {
  if (!platform::Utf8ToCp437(utf8, stored, reason)) return false;
  // Measured after conversion, at one byte a character: é is two bytes in UTF-8 but counts as one
  // here.
  if (stored.size() > records::kSiteNameMax) {
    reason = "the name has " + std::to_string(stored.size()) + " characters; the record holds at most " +
             std::to_string(records::kSiteNameMax);
    return false;
  }
  return true;
}

std::string PrinterTypeMeaning(std::int16_t type) {
  switch (type) {
    case 1: return "Epson: listings in condensed print (ESC SI), reset by initialising the printer (ESC @)";
    case 2: return "type 2: listings after its nine-byte start sequence (ESC * 0, ESC E 10, ESC [), reset by ESC * 2";
    case 3: return "Epson with master select: condensed print (ESC SI), reset by ESC ! 0";
    case 4: return "HP PCL: compressed pitch (ESC & k 2 S), reset to 10 characters per inch (ESC & k 0 S)";
    case 6: return "condensed print (ESC SI) in the hardware program's listing only; printout sends no control bytes";
    default: return "no printer control bytes are sent";
  }
}

std::string ConfigFileName() {
  std::string actual;
  if (platform::Files().Resolve(records::kConfigFileName, &actual) == 0) return actual;
  return records::kConfigFileName;
}

int WriteConfigFile(const std::string& name, const records::ConfigRecord& config) {
  const auto bytes = records::EncodeConfigRecord(config);
  platform::FileReplacement replacement;
  int code = replacement.Begin(name, platform::LinkRule::kReplaceLink);
  std::size_t done = 0;
  // A nonzero code skips the steps after it and is returned, so a write that reports failure is
  // not committed.
  if (code == 0) code = replacement.Output().WriteAt(0, bytes.data(), bytes.size(), &done);
  if (code == 0) code = replacement.Commit();
  return code;
}

}  // namespace tools
