// One record's history through the index by code: back through a change of
// its code, not into another record that took its old code later; the
// index brought up to date when the journal grew and made again when the
// journal is not the one it was made from.
#include <gtest/gtest.h>

#include <filesystem>

#include "journal/Appender.h"
#include "journal/CodeIndex.h"
#include "journal/JournalFiles.h"
#include "tests/support/TempDir.h"

namespace {

const records::DatabaseLayout& Db() { return records::SoftwareLayout(); }

void Append(journal::Appender& appender, const char* action, const std::string& code, const std::string& was,
            std::int32_t slot, const std::string& dept) {
  journal::Entry entry;
  entry.Action = action;
  entry.Code = code;
  entry.Was = was;
  entry.Slot = slot;
  entry.Changes = {{"DEPT", "", dept}};
  ASSERT_EQ(appender.Append(entry), 0);
}

std::vector<std::string> History(const std::string& code) {
  std::vector<journal::Entry> entries;
  EXPECT_EQ(journal::EntriesOfCode(Db(), journal::JournalName(Db()), code, entries), 0);
  std::vector<std::string> seen;
  for (const journal::Entry& e : entries) seen.push_back(std::to_string(e.Seq) + " " + e.Code + " " + e.Changes[0].New);
  return seen;
}

TEST(JournalCodeIndex, FollowsTheRecordThroughAChangeOfItsCode) {
  test_support::CurrentTempDir dir;
  std::fclose(std::fopen(journal::JournalName(Db()).c_str(), "w"));
  journal::Appender appender;
  ASSERT_EQ(appender.Open(journal::JournalName(Db())), 0);
  Append(appender, journal::kAdd, "K1", "", 1, "Mill");
  Append(appender, journal::kUpdate, "K1", "", 1, "Kiln");
  Append(appender, journal::kUpdate, "K9", "K1", 1, "Forge");  // the code changed
  Append(appender, journal::kAdd, "K1", "", 2, "Wharf");       // another record takes K1
  Append(appender, journal::kUpdate, "K9", "", 1, "Loom");
  appender.Sync();
  const std::vector<std::string> k9 = {"1 K1 Mill", "2 K1 Kiln", "3 K9 Forge", "5 K9 Loom"};
  EXPECT_EQ(History("K9"), k9);
  EXPECT_TRUE(std::filesystem::exists(journal::IndexName(Db())));

  // Grown since: brought up to date.
  Append(appender, journal::kUpdate, "K9", "", 1, "Quay");
  appender.Sync();
  EXPECT_EQ(History("K9").back(), "6 K9 Quay");

  // Another journal of the same size under the name: made again.
  appender.Close();
  const auto size = std::filesystem::file_size(journal::JournalName(Db()));
  std::filesystem::rename(journal::JournalName(Db()), "old.JNL");
  std::fclose(std::fopen(journal::JournalName(Db()).c_str(), "w"));
  ASSERT_EQ(appender.Open(journal::JournalName(Db())), 0);
  for (int i = 0; std::filesystem::file_size(journal::JournalName(Db())) < size; ++i) {
    Append(appender, journal::kAdd, "Z" + std::to_string(i), "", i + 1, "Dock");
    appender.Sync();
  }
  EXPECT_EQ(History("K9"), std::vector<std::string>{});
  EXPECT_EQ(History("Z0"), std::vector<std::string>{"1 Z0 Dock"});
}

}  // namespace
