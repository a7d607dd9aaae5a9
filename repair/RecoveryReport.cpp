#include "repair/RecoveryReport.h"

#include <memory>
#include <set>
#include <vector>

#include "platform/Files.h"

namespace repair {

namespace {

// "free chain and 3 indexes", "header", "1 index", or "".
std::string WhatWasRebuilt(const RepairResult& repaired) {
  std::vector<std::string> parts;
  if (repaired.ChainRebuilt) parts.push_back("free chain");
  if (repaired.HeaderCorrected) parts.push_back("header");
  if (repaired.IndexesRebuilt > 0) {
    parts.push_back(std::to_string(repaired.IndexesRebuilt) +
                    (repaired.IndexesRebuilt == 1 ? " index" : " indexes"));
  }
  std::string what;
  for (std::size_t i = 0; i < parts.size(); ++i) what += (i == 0 ? "" : " and ") + parts[i];
  return what;
}

std::size_t RecordsGone(const DatabaseCheck& check) {
  std::set<std::int32_t> gone;
  for (const IndexStatus& index : check.Indexes) {
    gone.insert(index.File.RecordsBeyond.begin(), index.File.RecordsBeyond.end());
  }
  return gone.size();
}

}  // namespace

std::string RecoveryNotice(const DatabaseCheck& check, const RepairResult& repaired,
                           bool uncleanEnd) {
  const std::string what = WhatWasRebuilt(repaired);
  // A record in use is never dropped; only a partial last record, which no
  // program could read, is cut off (its bytes stay in the backup copy). A
  // crash never loses a record either: a key whose record is not in use is
  // a deletion the crash cut short. But records an index names beyond the
  // end of the data file are gone (the file was cut short).
  const std::size_t gone = RecordsGone(check);
  const std::string copy = repaired.Backups.empty() ? "" : ", copy kept";
  const std::string lost =
      gone != 0 ? std::to_string(gone) + (gone == 1 ? " record" : " records") + " lost" + copy
      : repaired.PartialRecordBytes != 0 ? "partial record removed" + copy
                                         : "no record lost";
  const std::string body = (what.empty() ? "" : what + " rebuilt, ") + lost;
  const std::vector<std::string> candidates = {
      (uncleanEnd ? "Recovered after an unclean end: " : "Repaired at start-up: ") + body,
      (uncleanEnd ? "Unclean end repaired: " : "Start-up check: ") + body,
      body,
  };
  for (const std::string& candidate : candidates) {
    if (candidate.size() <= kNoticeWidth) return candidate;
  }
  return body.substr(0, kNoticeWidth);
}

std::string RecoveryLogText(const records::DatabaseLayout& layout, const DatabaseCheck& check,
                            const RepairResult& repaired, bool uncleanEnd) {
  std::vector<std::string> lines;
  lines.push_back(LocalTimeText("%Y-%m-%d %H:%M:%S") + "  " + layout.Title + " (" + check.DataName + ")");
  lines.push_back(uncleanEnd ? "The last program did not end through Quit; the files were checked."
                             : "A file's length was not a whole number of records.");
  lines.push_back("");
  lines.push_back("Found:");
  for (const std::string& problem : check.Problems()) lines.push_back("  " + problem);
  lines.push_back("");
  lines.push_back("Repaired:");
  for (const std::string& notice : repaired.Notices) lines.push_back("  " + notice);
  for (const std::string& backup : repaired.Backups) {
    lines.push_back("  copy of the file before the repair: " + backup);
  }
  if (!repaired.Failures.empty()) {
    lines.push_back("");
    lines.push_back("Not repaired:");
    for (const std::string& failure : repaired.Failures) lines.push_back("  " + failure);
  }
  lines.push_back("");
  const std::size_t inUse = check.DataFile.InUse.size();
  lines.push_back(std::to_string(inUse) + (inUse == 1 ? " record" : " records") +
                  " in use, none of them changed.");
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

int WriteRecoveryLog(const records::DatabaseLayout& layout, const DatabaseCheck& check,
                     const RepairResult& repaired, bool uncleanEnd) {
  const std::string text = RecoveryLogText(layout, check, repaired, uncleanEnd);
  // Not committed to disk: a log lost with a power cut loses no data, and
  // the start-up does not wait for it.
  std::unique_ptr<platform::File> file;
  int code = platform::Files().Open(layout.RecoveryLogName, platform::OpenMode::kCreate, &file);
  if (code != 0 || !file) return code != 0 ? code : platform::dos::kInvalidHandle;
  std::size_t written = 0;
  code = file->WriteAt(0, text.data(), text.size(), &written);
  const int closeCode = file->Close();
  return code != 0 ? code : closeCode;
}

}  // namespace repair
