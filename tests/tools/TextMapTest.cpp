// The text map import's checks compare codes and serial numbers through:
// the same answers as std::map for keys that are empty, prefixes of one
// another, alike but for case or blanks, or hold bytes above 127, over
// many growths of its table; the first value of a key kept.
#include "tools/TextMap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(TextMap, AnswersAsAnOrderedMapDoes) {
  std::mt19937 random(30);
  std::vector<std::string> keys = {"", "S1", "S10", "s1", " S1", "S1 ", "\xE9t\xE9", "SN-000"};
  for (int i = 0; i < 20000; ++i) {
    std::string key(random() % 12, ' ');
    for (char& c : key) c = "aB0 -\x80\xFF"[random() % 7];
    keys.push_back(key);
  }
  tools::TextMap map;
  std::map<std::string, std::int64_t> reference;
  std::map<std::string, tools::TextMap::Id> ids;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const tools::TextMap::Id id = map.Emplace(keys[i], static_cast<std::int64_t>(i));
    const auto [at, added] = reference.emplace(keys[i], static_cast<std::int64_t>(i));
    if (added) {
      EXPECT_EQ(id, ids.size());  // numbered as added
      ids.emplace(keys[i], id);
    } else {
      EXPECT_EQ(id, ids.at(keys[i]));
    }
  }
  EXPECT_EQ(map.size(), reference.size());
  for (const auto& [key, value] : reference) {
    const tools::TextMap::Id id = map.Find(key);
    ASSERT_NE(id, tools::TextMap::kNone) << key;
    EXPECT_EQ(map.Key(id), key);
    EXPECT_EQ(map.Value(id), value);  // the first one given
  }
  for (const std::string absent : {"S100", "S", "S1  ", "zz"}) {
    ASSERT_EQ(reference.count(absent), 0u) << absent;
    EXPECT_EQ(map.Find(absent), tools::TextMap::kNone) << absent;
  }
}

TEST(TextMap, EmptyFindsNothing) {
  const tools::TextMap map;
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.Find(""), tools::TextMap::kNone);
  EXPECT_EQ(map.Find("S1"), tools::TextMap::kNone);
}

}  // namespace
