// Backups of a data set: a .tar.gz holding QEL.CFG, the four files of each
// database that has them, and the manifest "MANIFEST" (last), which names
// every file with its size and SHA-256 and each data file's count of
// records in use:
//
//   qel backup 1
//   site FERNGROVE DEPOT
//   file QEL.CFG 42 <sha256>
//   file qelS.DAT 49800 <sha256> records 99
//   ...
//   end
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tools {

constexpr const char* kManifestName = "MANIFEST";

// "<site>-YYYYMMDD-HHMMSS.tar.gz": the site name in ASCII letters (accents
// dropped, as AsciiTransliteration writes them), every run of characters
// other than letters and digits made one '-' ("qel" for none).
std::string BackupFileName(const std::string& siteUtf8, std::time_t when);

// Writes the archive of the data set in the current directory to `path`
// (through "<path>.part", renamed when complete and committed). The caller
// holds the writer locks. False with the reason.
bool WriteBackup(const std::string& path, std::string& error);

struct UnpackedFile {
  std::string Name;
  std::int64_t Size = 0;
};

// Reads the archive at `path` into the empty directory `into` and checks it
// completely: a readable .tar.gz, only files of a data set, each once, each
// as the manifest says (size, checksum, records in use), the manifest
// naming no file the archive lacks, and each database passing the
// whole-file checks. False with the first reason found. `files` receives
// the data set's files (the manifest not included).
bool UnpackAndCheck(const std::string& path, const std::string& into, std::vector<UnpackedFile>& files,
                    std::string& error);

// Copies `from` to `to` (created or emptied) and commits it to disk.
bool CopyFileCommitted(const std::string& from, const std::string& to, std::string& error);
// The same, the reason naming the source as `fromName`.
bool CopyFileCommittedNaming(const std::string& from, const std::string& fromName, const std::string& to,
                             std::string& error);

}  // namespace tools
