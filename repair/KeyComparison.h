// How one index differs from the keys of the records in use, found by
// merging two streams in key order: the index's entries as its walk yields
// them, and the keys derived from the records in use, sorted. It holds one
// entry of each stream and the few record numbers a note names, whatever
// the sizes, so a set read as one block and one read in small blocks give
// the same lines in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "keyed/Verify.h"
#include "records/DatabaseLayout.h"

namespace repair {

// The next of the keys derived from the records in use, in
// keyed::SortEntries order; false at the end.
using SortedKeys = std::function<bool(keyed::IndexEntry*)>;

class KeyComparison {
 public:
  // `indexName` names the index in the differences; `dataName` names the data
  // file in the notes of keys that several records share. Without
  // duplicates only one record a key can be filed: the one the index holds
  // when it holds one of them, else the lowest. `kept` (may be null)
  // receives the keys whose record to file is not their lowest, with that
  // record: what a rebuild needs to know besides the sorted keys.
  // `differences` may be null (an index that could not be read: only the
  // notes and `kept` are wanted).
  KeyComparison(const records::IndexLayout& index, std::string indexName, std::string dataName,
                SortedKeys expected, std::vector<std::string>* differences, std::vector<std::string>* notes,
                std::map<std::string, std::int32_t>* kept = nullptr);
  ~KeyComparison();
  KeyComparison(const KeyComparison&) = delete;
  KeyComparison& operator=(const KeyComparison&) = delete;

  // The index's next entry.
  void Take(const keyed::IndexEntry& held);
  // After the last entry: lists what the index lacks, and the counts of the
  // lines left out.
  void Finish();

 private:
  bool HaveExpected();
  // Takes the expected keys equal to the next one, choosing the record to
  // file (`held` when it is among them, or -1).
  void Choose(std::int32_t held);
  void Lacks();

  const records::IndexLayout& index_;
  const std::string indexName_, dataName_;
  SortedKeys expected_;
  std::vector<std::string>* notes_;
  std::map<std::string, std::int32_t>* kept_;
  std::unique_ptr<keyed::ProblemList> differences_;
  keyed::IndexEntry next_;        // the next expected key, not yet chosen
  bool nextValid_ = false;
  bool ended_ = false;            // the expected keys are all taken
  keyed::IndexEntry chosen_;      // the entry to compare, once chosen
  bool chosenValid_ = false;
  std::size_t sharedKeys_ = 0;
  bool finished_ = false;
};

}  // namespace repair
