#include "tools/Backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "platform/Files.h"
#include "platform/TerminationCleanup.h"
#include "tools/Archive.h"
#include "platform/Cp437Text.h"
#include "tools/DataSetFiles.h"
#include "journal/Sha256.h"
#include "tools/TextEncoding.h"
#include "repair/DatabaseCheck.h"
#include "repair/FileImage.h"
#include "records/ConfigRecord.h"

namespace tools {

namespace {

constexpr const char* kManifestHeader = "qel backup 1";

// The most of a manifest a restore holds: the manifest is the one member
// read whole (every file is streamed to disk). Nine file lines and a site
// name need under 1 KiB; an archive whose manifest says it is longer is
// refused before a byte of it is kept.
constexpr std::int64_t kManifestLimit = 64 << 10;

std::string ManifestTooLarge() {
  return std::string("the archive's ") + kManifestName + " is larger than " + std::to_string(kManifestLimit) +
         " bytes, which no backup's manifest is";
}

struct ManifestEntry {
  std::int64_t Size = 0;
  std::string Sha;
  long Records = -1;  // data files only
};

std::string ManifestLine(const std::string& name, const ManifestEntry& entry) {
  std::string line = "file " + name + " " + std::to_string(entry.Size) + " " + entry.Sha;
  if (entry.Records >= 0) line += " records " + std::to_string(entry.Records);
  return line + "\n";
}

bool ParseManifest(const std::string& text, std::map<std::string, ManifestEntry>& entries, std::string& error) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kManifestHeader) {
    error = "the manifest is not one qel backup wrote";
    return false;
  }
  while (std::getline(in, line)) {
    if (line == "end") return true;
    if (line.rfind("site ", 0) == 0) continue;
    std::istringstream words(line);
    std::string word, name, records;
    ManifestEntry entry;
    if (!(words >> word >> name >> entry.Size >> entry.Sha) || word != "file" ||
        ((words >> records) && (records != "records" || !(words >> entry.Records)))) {
      error = "the manifest has a line it should not have: " + line;
      return false;
    }
    entries[name] = entry;
  }
  error = "the manifest is incomplete";
  return false;
}

// Writes all `n` bytes; false with errno the true cause. A write that
// takes only part returns no error of its own: the next one says why (a
// full disk, an I/O error), and one that takes nothing is a full disk.
bool WriteAll(int fd, const void* bytes, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  while (n > 0) {
    const ssize_t done = write(fd, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return false;
    if (done == 0) {
      errno = ENOSPC;
      return false;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// Why `name` cannot be read, naming it.
std::string CannotRead(const std::string& name) {
  const std::string why = repair::WhyNotAFile(name);
  return why.empty() ? "cannot read " + name : name + " " + why + ", not a file";
}

// Streams one file of the data set into the archive, computing its entry.
bool AddFile(ArchiveWriter& writer, const DataSetFile& file, const std::string& actual,
             ManifestEntry& entry, std::string& error) {
  std::unique_ptr<platform::File> in;
  std::uint64_t size = 0;
  if (platform::Files().Open(actual, platform::OpenMode::kReadOnly, &in) != 0 || in->Size(&size) != 0) {
    error = CannotRead(actual);
    return false;
  }
  entry.Size = static_cast<std::int64_t>(size);
  if (!writer.Begin(file.Name, entry.Size)) return false;
  const std::size_t recordSize = file.IsDataFile ? static_cast<std::size_t>(file.Database->RecordSize) : 1;
  std::vector<unsigned char> buffer(recordSize * 512);
  journal::Sha256 sha;
  entry.Records = file.IsDataFile ? 0 : -1;
  for (std::uint64_t offset = 0; offset < size;) {
    std::size_t got = 0;
    // Under a shared lock on the bytes copied, as the kit reads a shared
    // file: a writer beside the backup stores no record (or page) into
    // them meanwhile, so the archive holds each one whole.
    const std::uint64_t wanted = std::min<std::uint64_t>(buffer.size(), size - offset);
    const bool locked = in->LockRange(offset, wanted, platform::LockKind::kShared) == platform::dos::kOk;
    const int code = in->ReadAt(offset, buffer.data(), wanted, &got);
    if (locked) in->UnlockRange(offset, wanted);
    if (code != 0 || got == 0) {
      error = "cannot read " + actual;
      return false;
    }
    sha.Add(buffer.data(), got);
    if (!writer.Write(buffer.data(), got)) return false;
    if (file.IsDataFile) {
      // Records from 1 on whose in-use marker is 0 (the buffer is a whole
      // number of records; a partial last record counts as none).
      for (std::size_t at = 0; at + recordSize <= got; at += recordSize) {
        const std::uint64_t number = (offset + at) / recordSize;
        if (number > 0 && std::memcmp(&buffer[at], "\0\0\0\0", 4) == 0) ++entry.Records;
      }
    }
    offset += got;
  }
  in->Close();
  entry.Sha = sha.Hex();
  return true;
}

}  // namespace

std::string BackupFileName(const std::string& siteUtf8, std::time_t when) {
  // An accented letter keeps its letter ("ÉCOLE" is "ECOLE"), so that the
  // name still says which site the archive is of.
  std::string ascii;
  for (std::size_t i = 0; i < siteUtf8.size();) {
    std::size_t length = 1;
    while (i + length < siteUtf8.size() && (static_cast<unsigned char>(siteUtf8[i + length]) & 0xC0) == 0x80) {
      ++length;
    }
    const std::string_view character(siteUtf8.data() + i, length);
    ascii += length == 1 ? std::string(character) : AsciiTransliteration(character);
    i += length;
  }
  std::string name;
  for (char c : ascii) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (keep) {
      name += c;
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  if (name.empty()) name = "qel";
  std::tm local {};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
  return name + stamp + ".tar.gz";
}

bool WriteBackup(const std::string& path, std::string& error) {
  const std::string part = path + ".part";
  // Gone however the command ends short of the rename: a caught signal
  // here, a kill found later by the flock ArchiveWriter holds on it.
  struct PartRemoved {
    int Handle;
    ~PartRemoved() { platform::termination::Forget(Handle); }
  } removed{platform::termination::RemoveOnTermination(part)};
  ArchiveWriter writer;
  std::string manifest = std::string(kManifestHeader) + "\n";
  records::ConfigRecord config;
  if (records::ReadConfigRecord(config) == 0) manifest += "site " + platform::Cp437ToUtf8(config.SiteName) + "\n";
  bool ok = writer.Open(part);
  bool any = false;
  for (const DataSetFile& file : DataSetFiles()) {
    if (!ok) break;
    const std::string actual = FoundName(file.Name);
    if (actual.empty()) continue;
    ManifestEntry entry;
    ok = AddFile(writer, file, actual, entry, error);
    manifest += ManifestLine(file.Name, entry);
    any = true;
  }
  manifest += "end\n";
  ok = ok && writer.Add(kManifestName, manifest) && writer.Close();
  if (ok && !any) {
    error = "there is no data set here (no QEL.CFG and no database file)";
    ok = false;
  }
  if (ok && std::rename(part.c_str(), path.c_str()) != 0) {
    error = "cannot name the archive " + path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    if (error.empty()) error = writer.Error();
    unlink(part.c_str());
  }
  return ok;
}

bool UnpackAndCheck(const std::string& path, const std::string& into, std::vector<UnpackedFile>& files,
                    std::string& error) {
  std::set<std::string> allowed;
  for (const DataSetFile& file : DataSetFiles()) allowed.insert(file.Name);
  std::map<std::string, ManifestEntry> found;
  std::string manifest;
  std::string current;
  std::unique_ptr<journal::Sha256> sha;
  int fd = -1;
  auto finishCurrent = [&] {
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
    if (sha) found[current].Sha = sha->Hex();
    sha.reset();
  };
  const bool read = ReadArchive(
      path,
      [&](const std::string& name, std::int64_t size) {
        finishCurrent();
        if (name != kManifestName && allowed.count(name) == 0) {
          error = "the archive holds a file that is not part of a data set: " + name;
          return false;
        }
        if (found.count(name) != 0 || (name == kManifestName && !manifest.empty())) {
          error = "the archive holds " + name + " twice";
          return false;
        }
        current = name;
        if (name == kManifestName) {
          if (size > kManifestLimit) error = ManifestTooLarge();
          return size <= kManifestLimit;
        }
        found[name].Size = size;
        sha = std::make_unique<journal::Sha256>();
        fd = open((into + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) error = "cannot unpack " + name + ": " + std::strerror(errno);
        return fd >= 0;
      },
      [&](const void* data, std::size_t size) {
        if (current == kManifestName) {
          // Whatever its header said (a size the reader cannot know ahead).
          if (manifest.size() + size > static_cast<std::size_t>(kManifestLimit)) {
            error = ManifestTooLarge();
            return false;
          }
          manifest.append(static_cast<const char*>(data), size);
          return true;
        }
        sha->Add(data, size);
        if (!WriteAll(fd, data, size)) {
          error = "cannot unpack " + current + ": " + std::strerror(errno);
          return false;
        }
        return true;
      },
      error);
  finishCurrent();
  if (!read) return false;
  std::map<std::string, ManifestEntry> listed;
  if (manifest.empty()) {
    error = "the archive has no manifest";
    return false;
  }
  if (!ParseManifest(manifest, listed, error)) return false;
  for (const auto& [name, entry] : listed) {
    auto it = found.find(name);
    if (it == found.end()) {
      error = "the manifest names " + name + ", which the archive does not hold";
      return false;
    }
    struct stat st {};
    if (stat((into + "/" + name).c_str(), &st) != 0 || st.st_size != entry.Size || it->second.Size != entry.Size) {
      error = name + " does not have the size the manifest gives";
      return false;
    }
    if (it->second.Sha != entry.Sha) {
      error = name + " does not have the checksum the manifest gives";
      return false;
    }
  }
  for (const auto& [name, entry] : found) {
    if (listed.count(name) == 0) {
      error = "the archive holds " + name + ", which the manifest does not name";
      return false;
    }
    files.push_back({name, entry.Size});
  }

  // The whole-file checks, on the unpacked copies.
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr || chdir(into.c_str()) != 0) {
    error = "cannot enter the directory of the unpacked copies";
    return false;
  }
  bool sound = true;
  for (const records::DatabaseLayout* db : Databases()) {
    repair::DatabaseCheck check = repair::CheckDatabase(*db);
    std::vector<std::string> problems = check.Problems();
    if (!problems.empty()) {
      error = "the " + db->Title + " in the archive fails its checks: " + problems.front();
      sound = false;
      break;
    }
    const auto listedData = listed.find(db->DataFileName);
    if (listedData != listed.end() && listedData->second.Records != static_cast<long>(check.DataFile.InUse.size())) {
      error = "the " + db->Title + " in the archive does not hold the number of records the manifest gives";
      sound = false;
      break;
    }
  }
  if (chdir(cwd) != 0 && sound) {
    error = "cannot return to the data set's directory";
    sound = false;
  }
  return sound;
}

bool CopyFileCommitted(const std::string& from, const std::string& to, std::string& error) {
  return CopyFileCommittedNaming(from, from, to, error);
}

bool CopyFileCommittedNaming(const std::string& from, const std::string& fromName, const std::string& to,
                             std::string& error) {
  // Read through the file service, as every file of a data set is: a pipe or
  // device under the name is refused, never waited on.
  std::unique_ptr<platform::File> in;
  std::uint64_t size = 0;
  if (platform::Files().Open(from, platform::OpenMode::kReadOnly, &in) != 0 || in->Size(&size) != 0) {
    error = CannotRead(from);
    return false;
  }
  // Made afresh, never through something planted under the name.
  unlink(to.c_str());
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool ok = out >= 0;
  std::vector<unsigned char> buffer(1 << 16);
  for (std::uint64_t offset = 0; ok && offset < size;) {
    std::size_t got = 0;
    ok = in->ReadAt(offset, buffer.data(), std::min<std::uint64_t>(buffer.size(), size - offset), &got) == 0 &&
         got > 0 && WriteAll(out, buffer.data(), got);
    offset += got;
  }
  ok = ok && fsync(out) == 0;
  if (!ok) error = "cannot copy " + fromName + " to " + to + ": " + std::strerror(errno);
  if (out >= 0 && close(out) != 0 && ok) {
    error = "cannot write " + to + ": " + std::strerror(errno);
    ok = false;
  }
  in->Close();
  return ok;
}

}  // namespace tools
