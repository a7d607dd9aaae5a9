/*
 * Derives the list of a data set's files from the database layouts, finds them on disk, and guards
 * commands that read or change them. The order of Databases() is also the order in which files are
 * listed and locks are taken. The two refusal checks report on standard error and take no lock;
 * DataSetLock goes through each database's recovery and records in held_ just the locks it has to
 * give back.
 */
#include "tools/DataSetFiles.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "journal/JournalFiles.h"
#include "platform/Files.h"
#include "platform/TerminationCleanup.h"
#include "repair/FileImage.h"
#include "repair/Recovery.h"
#include "repair/SetReplacement.h"
#include "repair/WriterLock.h"
#include "records/ConfigRecord.h"

namespace tools {

const std::vector<const records::DatabaseLayout*>& Databases() {
  static const std::vector<const records::DatabaseLayout*> all = {&records::SoftwareLayout(),
                                                                 &records::HardwareLayout()};
  return all;
}

const std::vector<DataSetFile>& DataSetFiles() {
  // Built on the first call and kept, so references to it stay good for later callers.
  static const std::vector<DataSetFile> files = [] {
    std::vector<DataSetFile> list{{records::kConfigFileName, nullptr, false}};
    for (const records::DatabaseLayout* db : Databases()) {
      list.push_back({db->DataFileName, db, true});
      for (const records::IndexLayout& index : db->Indexes) list.push_back({index.FileName, db, false});
      list.push_back({journal::JournalName(*db), db, false, true});
      list.push_back({journal::KeptName(*db), db, false, true});
    }
    return list;
  }();
  return files;
}

std::string FoundName(const std::string& name) {
  std::string actual;
  // A failed lookup of whatever kind becomes the empty string, which callers treat as a missing
  // file.
  return platform::Files().Resolve(name, &actual) == 0 ? actual : std::string();
}

const records::DatabaseLayout* DatabaseNamed(const std::string& word) {
  for (const records::DatabaseLayout* db : Databases()) {
    if (db->Word == word) return db;
  }
  return nullptr;
}

bool RefuseWhileReplacing(const std::string& command) {
  if (!repair::ReplacementPending()) return false;
  if (const std::string why = repair::JournalNotAFile(); !why.empty()) {
    std::cerr << command << ": refused: " << why << "\n";
    return true;
  }
  std::cerr << command << ": refused: an import or restore was interrupted here (" << repair::kReplacementJournal
            << "); qel check --repair or the next start of an entry program completes it\n";
  return true;
}

bool RefuseNonFiles(const std::string& command) {
  for (const DataSetFile& file : DataSetFiles()) {
    if (file.Database == nullptr) continue;  // QEL.CFG: not a file counts as missing
    const std::string found = FoundName(file.Name);
    if (found.empty()) continue;
    if (const std::string why = repair::WhyNotAFile(found); !why.empty()) {
      std::cerr << command << ": refused: " << found << " " << why << ", not a file\n";
      return true;
    }
  }
  return false;
}

DataSetLock::~DataSetLock() { Release(); }

void DataSetLock::Release() {
  // Both lists are emptied, so a second call, such as the destructor's after an explicit Release,
  // does nothing.
  for (int handle : cleanups_) platform::termination::Forget(handle);
  cleanups_.clear();
  for (const records::DatabaseLayout* db : held_) repair::FinishWriting(*db);
  held_.clear();
}

void DataSetLock::ReleaseOnTermination() {
  repair::RemoveCreatedMarkersOnTermination();
  for (const records::DatabaseLayout* db : held_) {
    cleanups_.push_back(platform::termination::RemoveOnTermination(db->MarkerFileName));
  }
}

bool DataSetLock::Take(bool wait, std::string& message, std::vector<std::string>& notices) {
  bool toldWaiting = false;
  // The fixed order keeps two waiting commands from each holding the lock the other wants. While
  // this waits for the second database it goes on holding the first.
  for (const records::DatabaseLayout* db : Databases()) {
    for (;;) {
      repair::OpenResult result = repair::PrepareForWriting(*db, &notices);
      if (result.Ready()) {
        held_.push_back(db);
        break;
      }
      // Not added to held_, so Release never finishes a database that was not locked; Take can
      // thus return true holding one lock or none.
      if (result.Outcome == repair::OpenOutcome::kReadOnly) break;
      if (result.Outcome == repair::OpenOutcome::kInUse && wait) {
        // The flag outlives the inner loop: a wait is announced once per Take, not at each 200 ms
        // retry or again for the second database.
        if (!toldWaiting) {
          std::cerr << "Waiting: the " << db->Title << " (" << db->DataFileName
                    << ") is in use by another program\n";
          toldWaiting = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      message = repair::RefusalOf(*db, result);
      if (result.Outcome == repair::OpenOutcome::kInUse) {
        message[0] = 't';  // within the command's line: "refused: the software database ..."
        message += "; end it or use --wait";
      }
      // Gives back the software lock when it is the hardware database that refuses.
      Release();
      return false;
    }
  }
  // QEL.CFG's copy, which no database's recovery removes; only a restore
  // stages one, under both locks.
  if (held_.size() == Databases().size() && !repair::ReplacementPending()) {
    const std::string line =
        repair::DescribeStagedCopiesRemoved(repair::RemoveStagedCopies({records::kConfigFileName}));
    if (!line.empty()) notices.push_back(line);
  }
  return true;
}

}  // namespace tools
