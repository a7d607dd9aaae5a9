// The journal's chain: every kind of damage found by verify at the line
// where it is, a pruned journal still verifying from its first kept entry,
// a torn last line cut off by the next writer, and entries read back as
// written.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "journal/Appender.h"
#include "journal/JournalFiles.h"
#include "journal/JournalLines.h"
#include "journal/Maintenance.h"
#include "journal/Verify.h"
#include "tests/support/TempDir.h"

namespace {

// Checks that the journal's chain shows where it was damaged and that its writers keep it whole.
// Each entry holds the hash of the one before in Prev, so a change to one line is noticed there or
// at the next. ChainAt builds such lines in memory and Parsed puts them in the form Verify takes.
// The tests of appending and pruning write the lines to a file in a temporary directory and read
// it back with ReadJournal before verifying.
const records::DatabaseLayout& Db() { return records::SoftwareLayout(); }

// A chain of entries written as the appender writes them, at the given times.
std::vector<std::string> ChainAt(const std::vector<std::string>& times) {
  std::vector<std::string> lines;
  // The first entry has no predecessor, and this value says so.
  std::string prev = journal::kNoHash;
  for (std::size_t i = 0; i < times.size(); ++i) {
    journal::Entry entry;
    entry.Seq = static_cast<std::int64_t>(i + 1);
    entry.Time = times[i];
    entry.User = "mira";
    entry.Host = "desk-4";
    entry.Program = "software_db";
    entry.Pid = 900 + static_cast<std::int64_t>(i);
    entry.Action = "update";
    entry.Code = "ORB-" + std::to_string(i);
    entry.Slot = static_cast<std::int32_t>(i + 1);
    entry.Changes = {{"DEPT", "HARBOUR", "QUARRY"}};
    entry.Prev = prev;
    lines.push_back(journal::EncodeLine(entry));
    // Taken after EncodeLine, which fills in entry.Hash. Read earlier, it would be empty and break
    // the link to the next entry.
    prev = entry.Hash;
  }
  return lines;
}

journal::JournalLines Parsed(const std::vector<std::string>& lines, const std::string& tail = "") {
  journal::JournalLines journal;
  for (const std::string& line : lines) journal.Bytes += line + "\n";
  journal.Bytes += tail;
  journal::SplitLines(journal);
  return journal;
}

void WriteFile(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

std::string ReadFile(const std::string& name) {
  std::ostringstream out;
  // Binary mode keeps the bytes exact for comparison. A file that can't be opened gives an empty
  // string, the same as an empty file.
  out << std::ifstream(name, std::ios::binary).rdbuf();
  return out.str();
}

// In rising order, with two times before 2026-05-01 and three after, which is where the prune test
// gets its 2 dropped and 3 kept.
const std::vector<std::string> kTimes = {"2026-01-05T08:00:00Z", "2026-03-09T09:30:00Z", "2026-05-11T10:00:00Z",
                                         "2026-07-01T11:15:00Z", "2026-09-21T16:45:00Z"};

TEST(JournalChain, AnIntactChainVerifies) {
  const journal::Verified verified = journal::Verify(Parsed(ChainAt(kTimes)));
  EXPECT_TRUE(verified.Ok) << verified.Reason;
  EXPECT_EQ(verified.Entries, 5);
}

TEST(JournalChain, EachDamageIsFoundAtItsLine) {
  struct Case {
    const char* Name;
    std::function<void(std::vector<std::string>&)> Damage;
    std::size_t BadLine;
  };
  const std::vector<Case> cases = {
      {"a changed byte in a value", [](auto& l) { l[2][l[2].find("QUARRY")] = 'S'; }, 3},
      {"a changed byte in the hash", [](auto& l) { l[1][l[1].size() - 3] ^= 1; }, 2},
      {"a removed line", [](auto& l) { l.erase(l.begin() + 1); }, 2},
      {"two swapped lines", [](auto& l) { std::swap(l[2], l[3]); }, 3},
      {"the first line removed", [](auto& l) { l.erase(l.begin()); }, 1},
      {"a line that is no entry", [](auto& l) { l[3] = "{\"seq\":4}"; }, 4},
      {"a line rewritten with a fresh hash",
       [](auto& l) {
         journal::Entry entry;
         std::string error;
         ASSERT_TRUE(journal::DecodeLine(l[1], entry, error));
         entry.Changes[0].New = "MEADOW";
         l[1] = journal::EncodeLine(entry);
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Built anew for each case, so the damages don't add up.
    std::vector<std::string> lines = ChainAt(kTimes);
    c.Damage(lines);
    const journal::Verified verified = journal::Verify(Parsed(lines));
    EXPECT_FALSE(verified.Ok);
    EXPECT_EQ(verified.BadLine, c.BadLine) << verified.Reason;
  }
}

TEST(JournalChain, ATornLastLineIsFoundAndCutOffByTheNextWriter) {
  test_support::CurrentTempDir dir;
  const std::vector<std::string> lines = ChainAt(kTimes);
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  WriteFile(journal::JournalName(Db()), bytes + lines[0].substr(0, 40));
  journal::JournalLines read;
  ASSERT_EQ(journal::ReadJournal(journal::JournalName(Db()), read), 0);
  // Reading a torn journal succeeds; it is Verify that reports the tail.
  EXPECT_FALSE(journal::Verify(read).Ok);

  journal::Appender appender;
  ASSERT_EQ(appender.Open(journal::JournalName(Db())), 0);
  journal::Entry entry;
  entry.Action = "add";
  entry.Code = "ORB-9";
  ASSERT_EQ(appender.Append(entry), 0);
  appender.Close();
  // Append set the number on the caller's entry: five whole lines remain after the cut, so it is
  // 6.
  EXPECT_EQ(entry.Seq, 6);
  ASSERT_EQ(journal::ReadJournal(journal::JournalName(Db()), read), 0);
  const journal::Verified verified = journal::Verify(read);
  EXPECT_TRUE(verified.Ok) << verified.Reason;
  EXPECT_EQ(verified.Entries, 6);
  // Only the 40 torn bytes were cut. Everything before them is as it was, and the new entry
  // follows directly.
  EXPECT_EQ(ReadFile(journal::JournalName(Db())).substr(0, bytes.size()), bytes);
}

TEST(JournalChain, APrunedJournalVerifiesFromItsFirstKeptEntryAndNoFurther) {
  test_support::CurrentTempDir dir;
  std::string bytes;
  for (const std::string& line : ChainAt(kTimes)) bytes += line + "\n";
  WriteFile(journal::JournalName(Db()), bytes);
  const journal::Pruned pruned = journal::Prune(Db(), "2026-05-01");
  ASSERT_EQ(pruned.Code, 0);
  ASSERT_EQ(pruned.Refused, "");
  EXPECT_EQ(pruned.Dropped, 2);
  EXPECT_EQ(pruned.Kept, 3);
  journal::JournalLines read;
  ASSERT_EQ(journal::ReadJournal(journal::JournalName(Db()), read), 0);
  // Three kept entries and the prune entry written behind them.
  ASSERT_EQ(read.Lines.size(), 4u);
  journal::Verified verified = journal::Verify(read);
  EXPECT_TRUE(verified.Ok) << verified.Reason;
  journal::Entry prune;
  std::string error;
  ASSERT_TRUE(journal::DecodeLine(read.Lines.back(), prune, error));
  EXPECT_EQ(prune.Action, "prune");
  EXPECT_EQ(prune.Seq, 6);
  EXPECT_EQ(prune.Of, 3);

  // One more kept entry taken away at the front is found.
  journal::JournalLines shortened;
  for (std::size_t i = 1; i < read.Lines.size(); ++i) shortened.Bytes += std::string(read.Lines[i]) + "\n";
  journal::SplitLines(shortened);
  verified = journal::Verify(shortened);
  EXPECT_FALSE(verified.Ok);
  EXPECT_EQ(verified.BadLine, 1u);

  // Pruning all leaves the prune entry alone, and it verifies.
  ASSERT_EQ(journal::Prune(Db(), "2027-12-31").Dropped, 4);
  ASSERT_EQ(journal::ReadJournal(journal::JournalName(Db()), read), 0);
  // The 4 dropped are the three entries kept before and the earlier prune entry; the line left is
  // the new one.
  ASSERT_EQ(read.Lines.size(), 1u);
  verified = journal::Verify(read);
  EXPECT_TRUE(verified.Ok) << verified.Reason;
}

TEST(JournalChain, APruneOfABrokenJournalIsRefused) {
  test_support::CurrentTempDir dir;
  std::vector<std::string> lines = ChainAt(kTimes);
  std::swap(lines[0], lines[1]);
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  WriteFile(journal::JournalName(Db()), bytes);
  // A refusal is a reason in Refused, which stays empty when a prune goes through. The file must
  // then be unchanged to the byte.
  EXPECT_NE(journal::Prune(Db(), "2026-05-01").Refused, "");
  EXPECT_EQ(ReadFile(journal::JournalName(Db())), bytes);
}

TEST(JournalChain, AnEntryReadsBackAsWritten) {
  journal::Entry entry;
  entry.Seq = 12;
  entry.Time = "2026-02-03T04:05:06Z";
  entry.User = "o'hara";
  entry.Host = "lab";
  entry.Program = "qel import";
  entry.Pid = 31337;
  entry.Action = "update";
  entry.Code = "X\"1\\";
  entry.Was = "X1";
  entry.Slot = 42;
  // Tab, newline, a control byte and non-ASCII text must survive the trip, like the quote and
  // backslash in Code.
  entry.Changes = {{"COMMENTS 1", "tab\there", "line\nend \u00e9\u2591"}, {"DEPT", "", "\x01"}};
  entry.Prev = std::string(64, 'a');
  const std::string line = journal::EncodeLine(entry);
  journal::Entry back;
  std::string error;
  ASSERT_TRUE(journal::DecodeLine(line, back, error)) << error;
  EXPECT_EQ(back.Seq, entry.Seq);
  EXPECT_EQ(back.User, entry.User);
  EXPECT_EQ(back.Code, entry.Code);
  EXPECT_EQ(back.Was, entry.Was);
  EXPECT_EQ(back.Changes, entry.Changes);
  EXPECT_EQ(back.Hash, journal::HashOfLine(line));
  // One entry is one line, so the newline inside the value has to be written in escaped form.
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

}  // namespace
