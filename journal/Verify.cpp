#include "journal/Verify.h"

#include "journal/Entry.h"

namespace journal {

namespace {

Verified Bad(std::size_t line, std::int64_t seq, std::string reason) {
  Verified result;
  result.Ok = false;
  result.BadLine = line;
  result.BadSeq = seq;
  result.Reason = std::move(reason);
  return result;
}

}  // namespace

Verified Verify(const JournalLines& journal) {
  std::vector<Entry> entries(journal.Lines.size());
  for (std::size_t i = 0; i < journal.Lines.size(); ++i) {
    std::string error;
    if (!DecodeLine(journal.Lines[i], entries[i], error)) return Bad(i + 1, 0, "not an entry: " + error);
  }
  // The anchor of a pruned journal: the last prune's first kept entry.
  std::int64_t firstSeq = 1;
  std::string firstPrev = kNoHash;
  for (const Entry& entry : entries) {
    if (entry.Action == kPrune && !entry.Changes.empty()) {
      firstSeq = entry.Of;
      firstPrev = entry.Changes.front().Old;
    }
  }
  std::string previous;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view line = journal.Lines[i];
    const Entry& entry = entries[i];
    std::string_view prev, hash;
    if (!ReadChainLinks(line, prev, hash)) return Bad(i + 1, entry.Seq, "its members are not in the journal's order");
    if (hash != HashOfLine(line)) return Bad(i + 1, entry.Seq, "its hash is not the hash of its text (it was changed)");
    if (i == 0) {
      if (entry.Seq != firstSeq || prev != firstPrev) {
        return Bad(i + 1, entry.Seq, "entries before it are missing");
      }
    } else {
      if (prev != previous) {
        return Bad(i + 1, entry.Seq, "it does not follow the entry before it (one was removed, changed or moved)");
      }
      if (entry.Seq != entries[i - 1].Seq + 1) {
        return Bad(i + 1, entry.Seq, "its number does not follow the one before it");
      }
    }
    previous = std::string(hash);
  }
  if (journal.TornEnd) return Bad(journal.Lines.size() + 1, 0, "the last line is cut short");
  Verified ok;
  ok.Entries = static_cast<std::int64_t>(entries.size());
  return ok;
}

}  // namespace journal
