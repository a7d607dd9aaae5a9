/*
 * Merges two sorted streams, the entries an index holds and those it should hold, and lists where
 * they differ. Take must get the held entries in key order, with Finish after the last.
 * HaveExpected reads one expected entry ahead, and Choose turns it, with any others of its key,
 * into the entry to compare. next_ and chosen_ count only while their flags are set; clearing a
 * flag consumes the entry.
 */
#include "repair/KeyComparison.h"

#include <utility>

#include "keyed/KeyedFormat.h"

namespace repair {

namespace {

std::string Num(long long n) { return std::to_string(n); }

// Lists in the problem lines are capped, however many records share a key.
constexpr std::size_t kMostDifferences = 20;
constexpr std::size_t kMostSharedKeyNotes = 20;
constexpr std::size_t kMostRecordsNamed = 10;

}  // namespace

KeyComparison::KeyComparison(const records::IndexLayout& index, std::string indexName, std::string dataName,
                             SortedKeys expected, std::vector<std::string>* differences,
                             std::vector<std::string>* notes, std::map<std::string, std::int32_t>* kept)
    : index_(index), indexName_(std::move(indexName)), dataName_(std::move(dataName)),
      expected_(std::move(expected)), notes_(notes), kept_(kept) {
  if (differences != nullptr) differences_ = std::make_unique<keyed::ProblemList>(differences, kMostDifferences);
}

KeyComparison::~KeyComparison() = default;

bool KeyComparison::HaveExpected() {
  // ended_ keeps the source from being called again after it has returned false.
  if (!nextValid_ && !ended_) {
    nextValid_ = expected_(&next_);
    ended_ = !nextValid_;
  }
  return nextValid_;
}

// Needs a valid next_, so callers ask HaveExpected first.
void KeyComparison::Choose(std::int32_t held) {
  if (index_.Duplicates) {
    chosen_ = std::move(next_);
    nextValid_ = false;
  } else {
    // Moved out first, because HaveExpected overwrites next_ while the loop gathers the other
    // records of this key.
    std::string key = std::move(next_.Key);
    const std::int32_t lowest = next_.Record;
    bool holdsOne = false;
    std::size_t count = 0;
    std::string named;
    do {
      holdsOne = holdsOne || next_.Record == held;
      if (count < kMostRecordsNamed) named += (count == 0 ? "" : ", ") + Num(next_.Record);
      ++count;
      nextValid_ = false;
    } while (HaveExpected() && next_.Key == key);
    // If records 3, 7 and 9 share a key and the index holds 7, then 7 is chosen and noted in
    // kept_. If it holds 5, or nothing (-1), 3 is chosen and kept_ gets no entry.
    chosen_ = {std::move(key), holdsOne ? held : lowest};
    if (kept_ != nullptr && chosen_.Record != lowest) kept_->emplace(chosen_.Key, chosen_.Record);
    if (count > 1 && ++sharedKeys_ <= kMostSharedKeyNotes) {
      if (count > kMostRecordsNamed) named += " and " + Num(static_cast<long long>(count - kMostRecordsNamed)) + " more";
      notes_->push_back(dataName_ + ": records " + named + " have the same key " + keyed::ShowKey(chosen_.Key) +
                        ", which " + index_.FileName + " can file only once (for record " + Num(chosen_.Record) +
                        ")");
    }
  }
  chosenValid_ = true;
}

void KeyComparison::Lacks() {
  if (differences_) {
    // Past the cap an empty string is added, which spares building a text that would not be
    // listed.
    differences_->Add(differences_->Listing() ? keyed::LacksKeyProblem(indexName_, chosen_) : std::string());
  }
  chosenValid_ = false;
}

void KeyComparison::Take(const keyed::IndexEntry& held) {
  for (;;) {
    if (!chosenValid_) {
      // The first entry of a key decides which record is to be filed; a key
      // after it was never held.
      if (!HaveExpected()) break;
      const int c = keyed::format::CompareKeyText(next_.Key, held.Key);
      if (c > 0) break;
      Choose(c == 0 ? held.Record : -1);
    }
    if (chosen_ == held) {
      chosenValid_ = false;
      return;
    }
    // The chosen entry sorts after the held one, so the held one is surplus; the chosen one stays
    // for the next call. If it sorts before, the index lacks it and the loop tries the next.
    if (!keyed::EntryBefore(chosen_, held)) break;
    Lacks();
  }
  if (differences_) {
    differences_->Add(differences_->Listing() ? keyed::HoldsKeyProblem(indexName_, held) : std::string());
  }
}

void KeyComparison::Finish() {
  if (finished_) return;
  finished_ = true;
  while (chosenValid_ || HaveExpected()) {
    if (!chosenValid_) Choose(-1);
    Lacks();
  }
  differences_.reset();  // adds the count of the differences left out
  if (sharedKeys_ > kMostSharedKeyNotes) {
    notes_->push_back(dataName_ + ": ... and " + Num(static_cast<long long>(sharedKeys_ - kMostSharedKeyNotes)) +
                      " more keys that several records have, which " + index_.FileName + " can file only once");
  }
}

}  // namespace repair
