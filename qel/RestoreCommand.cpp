// qel restore ARCHIVE: puts a backup's data set in place, after checking the
// archive completely and without ever leaving a mixture of two sets.
#include <CLI/CLI.hpp>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "platform/TerminationCleanup.h"
#include "tools/Backup.h"
#include "qel/Commands.h"
#include "platform/Cp437Text.h"
#include "tools/DataSetFiles.h"
#include "tools/ScratchDirectory.h"
#include "repair/SetReplacement.h"
#include "records/ConfigRecord.h"

namespace qel {

namespace {

namespace fs = std::filesystem;

struct RestoreOptions {
  std::string Archive;
  bool Force = false;
  bool Wait = false;
};

std::vector<std::string> ExistingFiles() {
  std::vector<std::string> names;
  for (const tools::DataSetFile& file : tools::DataSetFiles()) {
    if (std::string actual = tools::FoundName(file.Name); !actual.empty()) names.push_back(actual);
  }
  return names;
}

// What the restore changes: every file of the archive replaces (or adds)
// its file here, and the files here that the archive lacks go; but not a
// journal: an archive made before journaling began leaves the history here
// as it is, and journaling on.
std::vector<repair::FileChange> ChangesFor(const std::vector<tools::UnpackedFile>& files) {
  std::vector<repair::FileChange> changes;
  for (const tools::DataSetFile& file : tools::DataSetFiles()) {
    const std::string actual = tools::FoundName(file.Name);
    bool inArchive = false;
    for (const tools::UnpackedFile& unpacked : files) inArchive |= unpacked.Name == file.Name;
    if (inArchive) {
      changes.push_back({actual.empty() ? file.Name : actual, false});
    } else if (!actual.empty() && !file.IsJournal) {
      changes.push_back({actual, true});
    }
  }
  return changes;
}

// The archive's name of a file here (they differ only in case).
std::string ArchiveName(const std::string& target) {
  for (const tools::DataSetFile& file : tools::DataSetFiles()) {
    if (tools::FoundName(file.Name) == target || file.Name == target) return file.Name;
  }
  return target;
}

// `saved`: the safety backup of the set here ("" for none), which a
// refusal before anything changed removes again (it would only take the
// room a full disk lacks).
int Install(const std::string& scratch, const std::vector<repair::FileChange>& changes, const std::string& saved) {
  std::string error;
  // Until the journal names them, the staged copies are scratch.
  std::vector<int> cleanups;
  struct Forgotten {
    std::vector<int>& Handles;
    ~Forgotten() {
      for (int handle : Handles) platform::termination::Forget(handle);
    }
  } forgotten{cleanups};
  for (const repair::FileChange& change : changes) {
    if (change.Remove) continue;
    cleanups.push_back(platform::termination::RemoveOnTermination(repair::StagedNameFor(change.Target)));
    const std::string name = ArchiveName(change.Target);
    if (!tools::CopyFileCommittedNaming(scratch + "/" + name, "the archive's " + name,
                                        repair::StagedNameFor(change.Target), error)) {
      for (const repair::FileChange& staged : changes) {
        if (!staged.Remove) std::remove(repair::StagedNameFor(staged.Target).c_str());
      }
      if (!saved.empty()) std::remove(saved.c_str());
      std::cerr << "qel restore: " << error << "; nothing was changed\n";
      return kRefused;
    }
  }
  for (int handle : cleanups) platform::termination::Forget(handle);
  cleanups.clear();
  if (repair::ReplaceTogether(changes) != 0) {
    std::cerr << "qel restore: the files could not be put in place; the next start of a program "
                 "completes the restore or keeps the old set\n";
    return kRefused;
  }
  return kDone;
}

int RunRestore(const RestoreOptions& options) {
  const std::string archive = UserPath(options.Archive);
  tools::ScratchDirectory unpacked;
  std::vector<tools::UnpackedFile> files;
  std::string error;
  if (!unpacked.Make(error) || !tools::UnpackAndCheck(archive, unpacked.Path(), files, error)) {
    std::cerr << "qel restore: refused: " << error << "; nothing was changed\n";
    return kRefused;
  }
  const std::vector<std::string> existing = ExistingFiles();
  if (!existing.empty() && !options.Force) {
    std::string names;
    for (const std::string& name : existing) names += (names.empty() ? "" : ", ") + name;
    std::cerr << "qel restore: refused: this directory already holds a data set (" << names
              << "); --force replaces it after backing it up\n";
    return kRefused;
  }
  tools::DataSetLock lock;
  lock.ReleaseOnTermination();
  std::vector<std::string> notices;
  if (!lock.Take(options.Wait, error, notices)) {
    std::cerr << "qel restore: refused: " << error << "; nothing was changed\n";
    return kRefused;
  }

  const std::vector<repair::FileChange> changes = ChangesFor(files);
  if (const std::string refused = repair::LinksRefused(changes); !refused.empty()) {
    std::cerr << "qel restore: refused: " << refused << "; nothing was changed\n";
    return kRefused;
  }
  std::string saved;
  if (!existing.empty()) {
    records::ConfigRecord config;
    const std::string site = records::ReadConfigRecord(config) == 0 ? platform::Cp437ToUtf8(config.SiteName) : "";
    saved = tools::BackupFileName(site + " before restore", std::time(nullptr));
    if (!tools::WriteBackup(saved, error)) {
        std::cerr << "qel restore: refused: the data set here could not be backed up (" << error
                << "); nothing was changed\n";
      return kRefused;
    }
  }
  const int result = Install(unpacked.Path(), changes, saved);
  // Said once it is sure to stay: a refusal before any change removes it.
  if (!saved.empty() && (result == kDone || fs::exists(saved))) {
    std::cout << "The data set that was here is backed up in " << saved << "\n";
  }
  if (result == kDone) std::cout << "Restored " << files.size() << " files from " << archive << "\n";
  return result;
}

}  // namespace

Runner SetupRestore(CLI::App& app) {
  auto options = std::make_shared<RestoreOptions>();
  app.add_option("ARCHIVE", options->Archive, "A backup written by qel backup")->required();
  app.add_flag("--force", options->Force, "Replace the data set here, after backing it up");
  app.add_flag("--wait", options->Wait, "Wait until no entry program has a database open");
  return [options] { return RunRestore(*options); };
}

}  // namespace qel
