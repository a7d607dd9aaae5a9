// The rebuilt indexes and the kit agree: the whole-file check accepts what
// the builder writes, the kit reads it back entry by entry and keeps
// changing it soundly, and the check accepts what the kit writes, whether
// it reads the file itself or is handed its bytes.
#include <gtest/gtest.h>

#include "keyed/Keyed.h"
#include "keyed/Verify.h"
#include "platform/Files.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(KitAgreement, BuiltIndexesOpenWalkAndChangeInTheKit) {
  for (int count : {0, 1, 2, 64, 65, 4224, 4225, 30000}) {
    for (auto [keyLength, duplicates] : {std::pair{20, false}, {20, true}, {15, true}}) {
      SCOPED_TRACE(std::to_string(count) + " key length " + std::to_string(keyLength) +
                   (duplicates ? " with duplicates" : ""));
      test_support::CurrentTempDir dir;
      std::vector<keyed::IndexEntry> entries;
      for (int i = 0; i < count; ++i) {
        int k = duplicates ? i / 3 : i;
        entries.push_back({"k" + std::to_string(100000 + k * 2), i + 1});
      }
      keyed::SortEntries(&entries);
      test_support::WriteFile("t.IXN", safety::IndexImage(entries, keyLength));
      EXPECT_TRUE(keyed::VerifyIndexFile("t.IXN", keyLength, duplicates).empty())
          << Joined(keyed::VerifyIndexFile("t.IXN", keyLength, duplicates));

      keyed::InitKit();
      keyed::IndexFile index;
      keyed::OpenIndex(index, "t.IXN", static_cast<std::uint8_t>(keyLength), duplicates ? 1 : 0);
      ASSERT_TRUE(keyed::StatusOk);
      std::vector<keyed::IndexEntry> walked;
      std::int32_t n = 0;
      std::string key;
      for (keyed::NextKey(index, n, key); keyed::StatusOk; keyed::NextKey(index, n, key)) {
        walked.push_back({key, n});
      }
      EXPECT_EQ(walked, entries);
      // Keys between and around the built ones, then some removed.
      for (int i = 0; i < 300; ++i) {
        std::int32_t record = count + i + 1;
        std::string k = "k" + std::to_string(100000 + (i * 37 % (count + 1)) * 2 + 1) + "/" +
                        std::to_string(i);
        keyed::AddKey(index, record, k);
        EXPECT_TRUE(keyed::StatusOk);
        entries.push_back({k, record});
      }
      for (int i = 0; i < count; i += 5) {
        std::int32_t record = entries[i].Record;
        std::string k = entries[i].Key;
        keyed::DeleteKey(index, record, k);
        EXPECT_TRUE(keyed::StatusOk);
      }
      keyed::CloseIndex(index);
      EXPECT_TRUE(keyed::VerifyIndexFile("t.IXN", keyLength, duplicates).empty());
      keyed::IndexFileCheck check = keyed::CheckIndexFile(
          "t.IXN", test_support::ReadFileBytes("t.IXN"), keyLength, duplicates, 0x7FFFFFFF);
      EXPECT_TRUE(check.Problems.empty()) << Joined(check.Problems);
    }
  }
}

}  // namespace
