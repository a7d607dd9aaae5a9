/*
 * Prepares and writes the site's configuration record. A name typed as UTF-8 is converted and
 * measured against the record's limit, a printer type is put into words, and the encoded record
 * replaces the configuration file as a whole, through a temporary file.
 */
#include "qel/SiteConfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Files.h"
#include "qel/Cp437Text.h"

namespace qel {

// The limit is checked after conversion, when each character is one byte: an é takes two bytes in
// UTF-8 but counts as one here. On false, reason says why.
bool SiteNameToRecord(const std::string& utf8, std::string& stored, std::string& reason) {
  if (!Utf8ToCp437(utf8, stored, reason)) return false;
  if (stored.size() > toolkit::kSiteNameMax) {
    reason = "the name has " + std::to_string(stored.size()) + " characters; the record holds at most " +
             std::to_string(toolkit::kSiteNameMax);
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
    // Reached by 0, 5, negative numbers and those above 6.
    default: return "no printer control bytes are sent";
  }
}

std::string ConfigFileName() {
  std::string actual;
  // Takes the name the file really has on disk; if it cannot be resolved, the standard name is
  // used, as for a file yet to be created.
  if (platform::Files().Resolve(toolkit::kConfigFileName, &actual) == 0) return actual;
  return toolkit::kConfigFileName;
}

// Returns 0 or an errno value. Until the rename, the old file stays untouched.
int WriteConfigFile(const std::string& name, const toolkit::ConfigRecord& config) {
  const auto bytes = toolkit::EncodeConfigRecord(config);
  const std::string temporary = name + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = 0;
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) error = errno ? errno : EIO;
  // The data must reach the disk before the rename does, or a crash could leave the new name on an
  // incomplete file.
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), name.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  // Syncing the directory makes the rename itself durable. Its result is ignored because the new
  // file is already in place.
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

}  // namespace qel
