// The whole-file checks on sound files and on the inconsistencies that the
// kit itself does not stop at: fill, pages outside the tree, repeated keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "keyed/Keyed.h"
#include "keyed/Verify.h"
#include "tests/keyed/KeyedFixture.h"

namespace keyed_test {
namespace {

// A page for key length 20 has 5 bytes ahead of its items, the first being the item count, then 64
// items of 29 bytes: 5 + 64 * 29 = 1861. The header takes page 0's place, so page n starts at n *
// kPage.
constexpr std::size_t kPage = 1861;

class VerifyTest : public KitTest {
 protected:
  // 65 keys: leaves 1 and 2 of 32 items under root 3.
  void SetUp() override {
    KitTest::SetUp();
    keyed::IndexFile index;
    keyed::MakeIndex(index, "v.ix", 20, 0);
    // A page holds at most 64 items, so the 65th key splits the only leaf: k100 to k131 stay below
    // the middle key k132, which moves up to the new root, and k133 to k164 fill the other leaf.
    for (int i = 0; i < 65; ++i) {
      std::string key = "k" + std::to_string(100 + i);
      std::int32_t record = i + 1;
      keyed::AddKey(index, record, key);
      expected_.emplace_back(key, record);
    }
    keyed::CloseIndex(index);
    // Read only after the close, since changed pages can wait in the page stack until then.
    sound_ = ReadFileIfAny("v.ix");
  }
  std::string sound_;
  std::vector<std::pair<std::string, std::int32_t>> expected_;
};

TEST_F(VerifyTest, SoundIndexHasNoProblemsAndTheExpectedEntries) {
  EXPECT_EQ(keyed::VerifyIndexFile("v.ix", 20, false), std::vector<std::string>{});
  EXPECT_EQ(keyed::CompareIndexWith("v.ix", 20, expected_), std::vector<std::string>{});
  // One entry swapped for another keeps the count at 65, so the comparison must name both the
  // surplus and the missing key.
  auto fewer = expected_;
  fewer.pop_back();
  fewer.emplace_back("zzz", 9);
  EXPECT_EQ(keyed::CompareIndexWith("v.ix", 20, fewer),
            (std::vector<std::string>{"v.ix: holds key \"k164\" for record 65, which no record in use has",
                                      "v.ix: lacks key \"zzz\" of record 9"}));
}

TEST_F(VerifyTest, NamesWhatTheKitDoesNotStopAt) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> mutate;
    bool duplicates;
    std::string expected;
  };
  // In the repeated-key case 5 + 29 skips to item 2 and 9 more bytes to its key's characters, so
  // k101 becomes k100. The last case makes page 2 a free chain of one, ended by -1, while the root
  // still points to it.
  const Case cases[] = {
      {"underfilled leaf", [](std::string& b) { b[kPage] = 31; }, false,
       "v.ix: page 1 holds 31 items; a page other than the root needs at least 32"},
      {"page outside the tree", [](std::string& b) { b += std::string(kPage, '\0'); }, false,
       "v.ix: page 4 is neither in the tree nor in the free chain"},
      {"repeated key without duplicates",
       [](std::string& b) { b.replace(kPage + 5 + 29 + 9, 4, b.substr(kPage + 5 + 9, 4)); }, false,
       "v.ix: keys out of order at page 1 item 2: \"k100\" (record 2) after \"k100\" (record 1)"},
      {"tree page also free", [](std::string& b) { Put32(b, 0, 2); Put32(b, 4, 1); Put32(b, 2 * kPage, -1); },
       false, "v.ix: page 2 is both in the tree and in the free chain"},
  };
  for (const Case& c : cases) {
    std::string bytes = sound_;
    c.mutate(bytes);
    WriteFile("v.ix", bytes);
    const auto problems = keyed::VerifyIndexFile("v.ix", 20, c.duplicates);
    // Looks for one line among several, as a mutation can cause more: the -1 put into page 2 also
    // turns its item count into 255.
    EXPECT_NE(std::find(problems.begin(), problems.end(), c.expected), problems.end())
        << c.what << ": " << ::testing::PrintToString(problems);
  }
}

TEST_F(VerifyTest, DataFileChecks) {
  keyed::DataFile data;
  keyed::MakeFile(data, "v.dat", 20);
  std::int32_t n = 0;
  for (int i = 0; i < 4; ++i) keyed::AddRec(data, n, Record(1, 20).data());
  keyed::DeleteRec(data, 2);
  keyed::CloseFile(data);
  EXPECT_EQ(keyed::VerifyDataFile("v.dat", 20), std::vector<std::string>{});
  // Four records and the header make 5 * 20 = 100 bytes, less than one 498-byte record.
  EXPECT_EQ(keyed::VerifyDataFile("v.dat", 498),
            (std::vector<std::string>{
                "v.dat: the header gives record size 20, not 498",
                "v.dat: the file is 100 bytes long, not a whole number of 498-byte records (a partial "
                "record of 100 bytes at the end)",
                "v.dat: the file is too short to hold its header record"}));
  EXPECT_EQ(keyed::VerifyDataFile("missing.dat", 20),
            (std::vector<std::string>{"the file cannot be opened (error 2)"}));
}

}  // namespace
}  // namespace keyed_test
