// The merge of an index's entries with the sorted keys of the records in
// use: the differences it lists, the record it files for a key that several
// records share, and the notes it makes of them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "records/DatabaseLayout.h"
#include "repair/KeyComparison.h"

namespace {

using keyed::IndexEntry;

// What one comparison leaves behind. `Kept` maps a key to the record it stays filed for; Filed
// falls back to the lowest record for a key with no entry here.
struct Outcome {
  std::vector<std::string> Differences, Notes;
  std::map<std::string, std::int32_t> Kept;
};

// Runs one whole comparison. `keys` is taken by value because it is sorted here, so callers may
// list them in any order; `held` is passed on as it stands and so has to be in key order already,
// as an index would give it.
Outcome Compare(const records::IndexLayout& index, const std::vector<IndexEntry>& held,
                std::vector<IndexEntry> keys) {
  keyed::SortEntries(&keys);
  Outcome out;
  std::size_t next = 0;
  repair::KeyComparison comparison(
      index, index.FileName, "qel.DAT",
      [&](IndexEntry* entry) {
        // Hands out one sorted key a call and returns false once they run out. `next` and `keys`
        // are captured by reference, so both must outlive `comparison`.
        if (next == keys.size()) return false;
        *entry = keys[next++];
        return true;
      },
      &out.Differences, &out.Notes, &out.Kept);
  for (const IndexEntry& entry : held) comparison.Take(entry);
  // Needed after the last Take: keys that sort behind the last held entry can be known as lacked
  // only when no more entries will come. With an empty `held` there is no Take at all.
  comparison.Finish();
  return out;
}

// What a rebuild files from the sorted keys and what the comparison kept:
// every entry with duplicates, else one a key, its kept record or its lowest.
std::vector<IndexEntry> Filed(const records::IndexLayout& index, std::vector<IndexEntry> keys,
                              const std::map<std::string, std::int32_t>& kept) {
  // Sorting puts the records of a shared key side by side, lowest first; the test against
  // `filed.back()` below relies on both.
  keyed::SortEntries(&keys);
  std::vector<IndexEntry> filed;
  for (const IndexEntry& key : keys) {
    if (index.Duplicates) {
      filed.push_back(key);
    } else if (filed.empty() || filed.back().Key != key.Key) {
      // For K with records 2, 5 and 7, the entry for 2 comes first: kept as 7 it files {K, 7}, not
      // kept it files {K, 2}. The entries for 5 and 7 are then passed over.
      const auto it = kept.find(key.Key);
      filed.push_back({key.Key, it == kept.end() ? key.Record : it->second});
    }
  }
  return filed;
}

TEST(KeyComparison, ListsDifferencesInKeyOrderAndFilesOneRecordAKey) {
  const records::IndexLayout& code = records::HardwareLayout().Indexes[0];  // no duplicates
  const records::IndexLayout& name = records::HardwareLayout().Indexes[1];  // duplicates
  // The expected lists below hold only if the first index refuses duplicates and the second takes
  // them.
  ASSERT_FALSE(code.Duplicates);
  ASSERT_TRUE(name.Duplicates);
  const struct {
    const char* what;
    const records::IndexLayout& index;
    // `held` is written in key order, `keys` deliberately not always.
    std::vector<IndexEntry> held, keys;
    std::vector<std::string> differences, notes;
    std::vector<IndexEntry> filed;
  } cases[] = {
      {"in step", code, {{"A", 1}, {"B", 2}}, {{"B", 2}, {"A", 1}}, {}, {}, {{"A", 1}, {"B", 2}}},
      {"a key lacked, one held for no record, one under another record",
       name,
       {{"A", 1}, {"C", 9}, {"D", 4}},
       {{"A", 1}, {"B", 3}, {"D", 5}},
       {"qel.IXN: lacks key \"B\" of record 3", "qel.IXN: holds key \"C\" for record 9, which no record in use has",
        "qel.IXN: holds key \"D\" for record 4, which no record in use has", "qel.IXN: lacks key \"D\" of record 5"},
       {},
       {{"A", 1}, {"B", 3}, {"D", 5}}},
      {"with duplicates every record of a shared key is filed",
       name, {{"K", 2}}, {{"K", 7}, {"K", 2}}, {"qel.IXN: lacks key \"K\" of record 7"}, {}, {{"K", 2}, {"K", 7}}},
      {"a shared key held for one of its records keeps it",
       code,
       {{"K", 7}},
       {{"K", 7}, {"K", 2}, {"K", 5}},
       {},
       {"qel.DAT: records 2, 5, 7 have the same key \"K\", which qel.IXC can file only once (for record 7)"},
       {{"K", 7}}},
      {"a shared key not held is filed for its lowest record",
       code,
       {{"K", 9}},
       {{"K", 7}, {"K", 2}},
       {"qel.IXC: lacks key \"K\" of record 2", "qel.IXC: holds key \"K\" for record 9, which no record in use has"},
       {"qel.DAT: records 2, 7 have the same key \"K\", which qel.IXC can file only once (for record 2)"},
       {{"K", 2}}},
      {"an empty index lacks everything", code, {}, {{"B", 2}, {"A", 1}},
       {"qel.IXC: lacks key \"A\" of record 1", "qel.IXC: lacks key \"B\" of record 2"}, {}, {{"A", 1}, {"B", 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome out = Compare(c.index, c.held, c.keys);
    EXPECT_EQ(out.Differences, c.differences);
    EXPECT_EQ(out.Notes, c.notes);
    EXPECT_EQ(Filed(c.index, c.keys, out.Kept), c.filed);
    // The differences are those of the comparison of whole lists.
    EXPECT_EQ(out.Differences, keyed::CompareEntries(c.index.FileName, c.held, c.filed));
  }
}

TEST(KeyComparison, LongListsAreCapped) {
  const records::IndexLayout& code = records::HardwareLayout().Indexes[0];
  std::vector<IndexEntry> keys;
  // 30 keys shared by 12 records each, then 30 keys of one record.
  for (int k = 0; k < 30; ++k) {
    // Key S10 gets records 1 to 12, S11 gets 13 to 24, up to record 360. Two-digit suffixes keep
    // text order the same as number order.
    for (int r = 0; r < 12; ++r) keys.push_back({"S" + std::to_string(10 + k), 1 + k * 12 + r});
  }
  // Records 1000 to 1029 are clear of the shared ones, and U sorts after S.
  for (int k = 0; k < 30; ++k) keys.push_back({"U" + std::to_string(10 + k), 1000 + k});
  const Outcome out = Compare(code, {}, keys);
  // Nothing is held, so all 60 keys are lacked: 20 lines, then one for the other 40.
  ASSERT_EQ(out.Differences.size(), 21u);
  EXPECT_EQ(out.Differences.back(), "... and 40 more problems of this kind");
  // Only the 30 shared keys earn a note: 20 notes, then one line for the other 10.
  ASSERT_EQ(out.Notes.size(), 21u);
  EXPECT_EQ(out.Notes[0], "qel.DAT: records 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more have the same key \"S10\", "
                          "which qel.IXC can file only once (for record 1)");
  EXPECT_EQ(out.Notes.back(), "qel.DAT: ... and 10 more keys that several records have, which qel.IXC can file "
                              "only once");
  // The caps shorten the lists only: the 390 entries still come down to one for each of the 60
  // keys.
  EXPECT_EQ(Filed(code, keys, out.Kept).size(), 60u);
}

}  // namespace
