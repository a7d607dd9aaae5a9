// qel backup: a checked .tar.gz of the data set, taken under the writer
// locks so that the copy is consistent.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "tools/Backup.h"
#include "qel/Commands.h"
#include "platform/Cp437Text.h"
#include "tools/DataSetFiles.h"
#include "tools/ScratchDirectory.h"
#include "records/ConfigRecord.h"

namespace qel {

namespace {

struct BackupOptions {
  std::string Output;
  bool Wait = false;
};

// An unreadable configuration leaves the site out of the name instead of stopping the backup. An
// existing directory gets the generated name appended; any other path is taken as the archive's
// own name.
std::string ArchivePath(const std::string& output) {
  records::ConfigRecord config;
  const std::string site = records::ReadConfigRecord(config) == 0 ? platform::Cp437ToUtf8(config.SiteName) : "";
  const std::string name = tools::BackupFileName(site, std::time(nullptr));
  if (output.empty()) return name;
  struct stat st {};
  const std::string path = UserPath(output);
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return path;
  return (std::filesystem::path(path) / name).lexically_normal().string();
}

// The directory the archive goes into, when the user named one that is not
// there: "DIR/" or "DIR/NAME.tar.gz" with no DIR.
std::string MissingDirectory(const std::string& output) {
  if (output.empty()) return "";
  const std::filesystem::path path(UserPath(output));
  // "out/" is checked whole, "out/a.tar.gz" by its parent "out". A bare "a.tar.gz" has no parent
  // and passes. A lookup that fails counts as a missing directory, since the error_code form does
  // not throw.
  const std::filesystem::path directory = output.ends_with('/') ? path : path.parent_path();
  std::error_code error;
  if (directory.empty() || std::filesystem::is_directory(directory, error)) return "";
  return output.ends_with('/') ? output : std::filesystem::path(output).parent_path().string();
}

// The directory is checked before the lock is taken, so a mistyped path is refused without
// touching the data set.
int RunBackup(const BackupOptions& options) {
  if (const std::string missing = MissingDirectory(options.Output); !missing.empty()) {
    std::cerr << "qel backup: cannot write the archive into " << missing << ": there is no such directory\n";
    return kRefused;
  }
  const std::string path = ArchivePath(options.Output);
  tools::DataSetLock lock;
  lock.ReleaseOnTermination();
  std::string message;
  std::vector<std::string> notices;
  if (!lock.Take(options.Wait, message, notices)) {
    std::cerr << "qel backup: refused: " << message << "\n";
    return kRefused;
  }

  for (const std::string& notice : notices) std::cout << "Repaired first: " << notice << "\n";
  std::string error;
  RemoveOnFatalError(path + ".part");
  const bool written = tools::WriteBackup(path, error);
  RemoveOnFatalError("");
  // The check below reads the archive, not the data set, so the lock is given up as soon as the
  // copy is written.
  lock.Release();
  if (!written) {
    std::cerr << "qel backup: " << error << "\n";
    return kRefused;
  }
  std::vector<tools::UnpackedFile> files;
  bool sound = false;
  {
    tools::ScratchDirectory scratch;
    // UnpackAndCheck runs only if the scratch directory could be made. Either failure leaves its
    // reason in error and leads to the archive being removed. The block ends the scratch
    // directory's lifetime before the result is reported.
    sound = scratch.Make(error) && tools::UnpackAndCheck(path, scratch.Path(), files, error);
  }
  if (!sound) {
    std::remove(path.c_str());
    std::cerr << "qel backup: the archive read back failed its check (" << error << "); it was removed\n";
    return kRefused;
  }
  std::cout << "Backup written and checked: " << path << " (" << files.size() << " files)\n";
  return kDone;
}

}  // namespace

Runner SetupBackup(CLI::App& app) {
  // CLI11 fills these fields when it parses, after this function has returned. Shared ownership
  // through the runner's copy keeps them alive until then, so the runner must be kept during
  // parsing.
  auto options = std::make_shared<BackupOptions>();
  app.add_option("-o,--output", options->Output,
                 "Where to write the archive: a directory, or the archive's name "
                 "(default: SITE-YYYYMMDD-HHMMSS.tar.gz in the data set's directory)")
      ->option_text("PATH");
  app.add_flag("--wait", options->Wait, "Wait until no entry program has a database open");
  return [options] { return RunBackup(*options); };
}

}  // namespace qel
