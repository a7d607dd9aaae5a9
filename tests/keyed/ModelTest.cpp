// Long random sequences of key operations, flushes and reopens, compared
// after every step with an ordered-set model of the index; the whole-file
// check after each flush. Some runs grow the tree to four levels and shrink
// it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "keyed/Keyed.h"
#include "keyed/Verify.h"
#include "tests/keyed/KeyedFixture.h"
#include "tests/support/CaseNames.h"

namespace keyed_test {
namespace {

using Entry = std::pair<std::string, std::int32_t>;

// One parameterised run. With duplicates a key may occur under several records and only the pair
// is unique; without them the key alone is.
struct RunPlan {
  const char* name;
  std::uint8_t keyLength;
  bool duplicates;
  int ascendingFirst;   // keys added in ascending order before the random part
  int randomSteps;
  int alphabet;         // letters 'A'.. used by random keys
  int maxRandomLength;  // random keys are 0..this long (above L: cut)
  // Zero switches the periodic flush off, and likewise the reopen below; where both fall on one
  // step, the reopen wins.
  int flushEvery;
  int reopenEvery;
  int minHeight;        // the tree must have reached this height
  unsigned seed;
};
// GoogleTest finds this by its name and prints the plan's name in place of its raw bytes.
void PrintTo(const RunPlan& c, std::ostream* os) { *os << c.name; }

// Drives the index and the model in lockstep. Each operation works out the expected result from
// model_, calls the kit, compares status, key and record, then sets cursor_ to where the index's
// cursor must now be. An empty cursor_ means the index has no current entry. An operation that
// left cursor_ out of date would make a later Move fail.
class ModelRun {
 public:
  explicit ModelRun(const RunPlan& plan) : plan_(plan), random_(plan.seed) {}

  void Run() {
    keyed::MakeIndex(index_, "m.ix", plan_.keyLength, plan_.duplicates);
    ASSERT_TRUE(keyed::StatusOk);
    for (int i = 0; i < plan_.ascendingFirst; ++i) {
      char key[16];
      // With duplicates three successive records share a key: i = 0, 1, 2 all give "0000000" with
      // records 1, 2, 3, and i = 3 starts "0000001". The zero padding makes text order equal
      // numeric order.
      std::snprintf(key, sizeof key, "%07d", plan_.duplicates ? i / 3 : i);
      // A failed ASSERT returns only from the helper it stands in, so the caller needs this
      // wrapper to stop as well.
      ASSERT_NO_FATAL_FAILURE(Add(key, i + 1));
    }
    ASSERT_NO_FATAL_FAILURE(Flush());
    UpdateHeight();
    for (int step = 1; step <= plan_.randomSteps; ++step) {
      ASSERT_NO_FATAL_FAILURE(RandomStep(step)) << plan_.name << " step " << step;
      if (step % 997 == 0) UpdateHeight();
    }
    ASSERT_NO_FATAL_FAILURE(Flush());
    EXPECT_GE(maxHeight_, plan_.minHeight) << plan_.name;
    // Empty it completely, in random order: the root goes back to 0.
    std::vector<Entry> all(model_.begin(), model_.end());
    // Works on a copy, because Delete erases from model_ and would invalidate an iteration over
    // it.
    std::shuffle(all.begin(), all.end(), random_);
    for (const Entry& entry : all) ASSERT_NO_FATAL_FAILURE(Delete(entry.first, entry.second));
    keyed::CloseIndex(index_);
    EXPECT_EQ(At32Of("m.ix", 8), 0);
    EXPECT_EQ(keyed::VerifyIndexFile("m.ix", plan_.keyLength, plan_.duplicates), std::vector<std::string>{});
  }

 private:
  void RandomStep(int step) {
    // Drawn before the reopen and flush checks, so those steps use up a random number too. The
    // bands below are 30% adds, 20% deletes, 10% finds, 10% searches, 13% moves each way and 4%
    // cursor resets.
    const int op = static_cast<int>(random_() % 100);
    if (plan_.reopenEvery > 0 && step % plan_.reopenEvery == 0) return Reopen();
    if (plan_.flushEvery > 0 && step % plan_.flushEvery == 0) return Flush();
    if (op < 30) return Add(RandomKey(), RandomRecord());
    if (op < 50) {
      if (!model_.empty() && random_() % 4 != 0) {
        // INT32_MIN sorts before every record number in use, so this finds the first entry whose
        // key is at or after the random one. Past the end it wraps to the first entry, so the
        // delete hits a present key.
        auto it = model_.lower_bound({RandomKey(), INT32_MIN});
        if (it == model_.end()) it = model_.begin();
        // Without duplicates the record passed in is arbitrary: the key alone selects the entry,
        // and Delete checks that the stored record comes back.
        return Delete(it->first, plan_.duplicates ? it->second : RandomRecord());
      }
      return Delete(RandomKey(), RandomRecord());
    }
    if (op < 60) return Find(RandomKey());
    if (op < 70) return Search(RandomKey());
    if (op < 83) return Move(true);
    if (op < 96) return Move(false);
    keyed::ResetKeyCursor(index_);
    cursor_.reset();
    CheckCursorDepth();
  }

  std::string RandomKey() {
    // Length 0 is included, so the empty key is exercised as well.
    const int length = static_cast<int>(random_() % (plan_.maxRandomLength + 1));
    std::string key;
    for (int i = 0; i < length; ++i) key += static_cast<char>('A' + random_() % plan_.alphabet);
    return key;
  }
  std::int32_t RandomRecord() { return static_cast<std::int32_t>(1 + random_() % 50); }
  // Mirrors the index, which shortens an overlong key to its key length; model_ holds only cut
  // keys.
  std::string Cut(std::string key) const {
    if (key.size() > plan_.keyLength) key.resize(plan_.keyLength);
    return key;
  }

  // The model's entry with this key (no duplicates), or the pair itself.
  std::set<Entry>::iterator Match(const std::string& key, std::int32_t record) {
    if (plan_.duplicates) return model_.find({key, record});
    auto it = model_.lower_bound({key, INT32_MIN});
    return it != model_.end() && it->first == key ? it : model_.end();
  }

  // Adding is refused for an equal pair with duplicates, and for an equal key under whatever
  // record without them. Refused or not, the caller's key comes back cut and the cursor is
  // cleared.
  void Add(std::string key, std::int32_t record) {
    const std::string cut = Cut(key);
    const bool expected = Match(cut, record) == model_.end();
    if (expected) model_.insert({cut, record});
    keyed::AddKey(index_, record, key);
    ASSERT_EQ(keyed::StatusOk, expected) << "AddKey " << cut << "," << record;
    ASSERT_EQ(key, cut);
    cursor_.reset();
    CheckCursorDepth();
  }

  void Delete(std::string key, std::int32_t record) {
    const std::string cut = Cut(key);
    const auto it = Match(cut, record);
    const bool expected = it != model_.end();
    std::int32_t expectedRecord = record;
    if (expected) {
      // Copied before the erase, which invalidates the iterator. A refused delete must leave the
      // caller's record as it was.
      expectedRecord = it->second;
      model_.erase(it);
    }
    keyed::DeleteKey(index_, record, key);
    ASSERT_EQ(keyed::StatusOk, expected) << "DeleteKey " << cut;
    ASSERT_EQ(record, expectedRecord);
    cursor_.reset();
    CheckCursorDepth();
  }

  // The two kinds of index treat a miss differently. Take entries A and C and look for B: with
  // duplicates the call reports failure but returns C and puts the cursor on it; without them key
  // and record stay unchanged and the cursor rests on A, so the next forward move yields C.
  void Find(std::string key) {
    const std::string cut = Cut(key);
    // Records in these runs start at 1, so -7 still being there proves that the call did not write
    // to the variable.
    std::int32_t record = -7;
    if (plan_.duplicates) {
      const auto it = model_.lower_bound({cut, INT32_MIN});
      keyed::FindKey(index_, record, key);
      if (it == model_.end()) {
        ASSERT_FALSE(keyed::StatusOk);
        ASSERT_EQ(record, -7);
        cursor_.reset();
      } else {
        ASSERT_EQ(keyed::StatusOk, it->first == cut);
        ASSERT_EQ(Entry(key, record), *it);
        cursor_ = *it;
      }
    } else {
      const auto it = Match(cut, 0);
      keyed::FindKey(index_, record, key);
      ASSERT_EQ(keyed::StatusOk, it != model_.end()) << "FindKey " << cut;
      ASSERT_EQ(key, cut);
      if (it != model_.end()) {
        ASSERT_EQ(record, it->second);
        cursor_ = *it;
      } else {
        ASSERT_EQ(record, -7);
        auto below = model_.lower_bound({cut, INT32_MIN});
        // With no smaller entry there is nothing to rest on, and the cursor is cleared.
        if (below == model_.begin()) cursor_.reset(); else cursor_ = *std::prev(below);
      }
    }
    CheckCursorDepth();
  }

  // Unlike Find, this succeeds on the first entry at or after the key, equal or not, in both kinds
  // of index. It fails only when every entry is smaller, and then clears the cursor.
  void Search(std::string key) {
    const std::string cut = Cut(key);
    const auto it = model_.lower_bound({cut, INT32_MIN});
    std::int32_t record = -7;
    keyed::SearchKey(index_, record, key);
    ASSERT_EQ(keyed::StatusOk, it != model_.end()) << "SearchKey " << cut;
    if (it != model_.end()) {
      ASSERT_EQ(Entry(key, record), *it);
      cursor_ = *it;
    } else {
      ASSERT_EQ(key, cut);
      ASSERT_EQ(record, -7);
      cursor_.reset();
    }
    CheckCursorDepth();
  }

  // Without a cursor a forward move starts at the first entry and a backward one at the last.
  // Running off either end fails and clears the cursor, so the following move wraps: with entries
  // A and B, NextKey from B fails and the one after it returns A.
  void Move(bool forward) {
    std::optional<Entry> expected;
    if (!cursor_) {
      if (!model_.empty()) expected = forward ? *model_.begin() : *model_.rbegin();
    } else if (forward) {
      // The whole pair is compared, so among equal keys the move goes on to the next record
      // number. The cursor's entry is still in the model, since Add and Delete clear cursor_.
      const auto it = model_.upper_bound(*cursor_);
      if (it != model_.end()) expected = *it;
    } else {
      const auto it = model_.lower_bound(*cursor_);
      if (it != model_.begin()) expected = *std::prev(it);
    }
    std::string key = "unchanged";
    std::int32_t record = -7;
    if (forward) keyed::NextKey(index_, record, key); else keyed::PrevKey(index_, record, key);
    ASSERT_EQ(keyed::StatusOk, expected.has_value()) << (forward ? "NextKey" : "PrevKey");
    if (expected) {
      ASSERT_EQ(Entry(key, record), *expected);
    } else {
      ASSERT_EQ(Entry(key, record), Entry("unchanged", -7));
    }
    cursor_ = expected;
    CheckCursorDepth();
  }

  // Flushes first because both checks read the file by name. cursor_ is kept, so later moves also
  // test that a flush does not disturb the index's position.
  void Flush() {
    keyed::FlushIndex(index_);
    ASSERT_EQ(keyed::VerifyIndexFile("m.ix", plan_.keyLength, plan_.duplicates), std::vector<std::string>{});
    ASSERT_EQ(keyed::CompareIndexWith("m.ix", plan_.keyLength, {model_.begin(), model_.end()}),
              std::vector<std::string>{});
  }

  // The model carries over while the cursor does not: a newly opened index has no current entry.
  void Reopen() {
    keyed::CloseIndex(index_);
    keyed::OpenIndex(index_, "m.ix", plan_.keyLength, plan_.duplicates);
    ASSERT_TRUE(keyed::StatusOk);
    cursor_.reset();
    CheckCursorDepth();
  }

  // The stored depth must equal the length of the path, and be zero exactly when the model has no
  // cursor.
  void CheckCursorDepth() {
    ASSERT_EQ(index_.CursorDepth, static_cast<std::int32_t>(index_.CursorPath.size()));
    ASSERT_EQ(index_.CursorDepth == 0, !cursor_.has_value());
  }

  // Height: the depth of the cursor on the first entry, which is in a leaf.
  void UpdateHeight() {
    std::string key;
    std::int32_t record = 0;
    keyed::ResetKeyCursor(index_);
    keyed::NextKey(index_, record, key);
    // An empty index fails the move and leaves the maximum alone.
    if (keyed::StatusOk) maxHeight_ = std::max(maxHeight_, static_cast<int>(index_.CursorDepth));
    keyed::ResetKeyCursor(index_);
    // Measuring moves the index's cursor, so both sides are reset to stay in step.
    cursor_.reset();
  }

  static std::int32_t At32Of(const std::string& name, std::size_t offset) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    unsigned char b[4] = {};
    if (f != nullptr) {
      std::fseek(f, static_cast<long>(offset), SEEK_SET);
      // A short read yields 0xEEEEEEEE, which cannot be mistaken for the expected zero.
      if (std::fread(b, 1, 4, f) != 4) b[0] = b[1] = b[2] = b[3] = 0xEE;
      std::fclose(f);
    }
    return static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24));
  }

  RunPlan plan_;
  // Seeded from the plan, so a failing step number can be reached again by rerunning the same
  // case.
  std::mt19937 random_;
  keyed::IndexFile index_;
  std::set<Entry> model_;
  std::optional<Entry> cursor_;
  int maxHeight_ = 0;
};

class ModelTest : public KitTest, public ::testing::WithParamInterface<RunPlan> {};

TEST_P(ModelTest, IndexAgreesWithModel) {
  ModelRun run(GetParam());
  run.Run();
}

// Small alphabets and short keys make equal keys and long runs of neighbours
// common; 80,000 ascending keys leave half-full pages, which needs four levels.
const RunPlan kRuns[] = {
    {"unique20", 20, false, 0, 20000, 3, 6, 2500, 7001, 2, 1},
    {"dups20", 20, true, 0, 20000, 2, 5, 2500, 6007, 2, 2},
    {"unique15_cut", 15, false, 0, 15000, 4, 22, 3000, 0, 2, 3},
    {"dups15", 15, true, 0, 15000, 3, 4, 3000, 5003, 2, 4},
    {"deep_unique", 20, false, 80000, 30000, 10, 8, 10000, 15013, 4, 5},
    {"deep_dups", 15, true, 80000, 30000, 3, 7, 10000, 15013, 4, 6},
    // Key lengths other than the two of the system's files: items of 16 and
    // 10 bytes, keys shorter than one eight-byte comparison word.
    {"dups7_cut", 7, true, 0, 15000, 3, 10, 3000, 4001, 2, 7},
    {"dups1", 1, true, 0, 8000, 2, 2, 2000, 3001, 2, 8},
};

INSTANTIATE_TEST_SUITE_P(Runs, ModelTest, ::testing::ValuesIn(kRuns),
                         test_support::NameOfCase());

}  // namespace
}  // namespace keyed_test
