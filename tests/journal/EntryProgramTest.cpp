// The real software_db and hardware_db (in tmux) and qel writing the
// journal: each Add, Update and Delete, an import with --update and an
// undelete in qel history with their exact old and new values, in order;
// a full disk during a journaled Add refused with the kit's report and the
// data set left as it was.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/e2e/Harness.h"
#include "tests/entry/E2eSupport.h"
#include "tests/journal/JournalAgreement.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace keys = e2e::keys;

e2e::RunResult Qel(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), QEL_PATH);
  return e2e::RunWithoutTerminal(args, dir);
}

struct Program {
  const char* Path;
  const records::DatabaseLayout* Layout;
  const char* CodeField;
  const char* Mark;
};

const Program kPrograms[] = {
    {SOFTWARE_DB_PATH, &records::SoftwareLayout(), "DEPT SER NUM", "S "},
    {HARDWARE_DB_PATH, &records::HardwareLayout(), "PLANT PROPERTY NUMBER", "H "},
};

void AddRecord(e2e::Session& session, const std::string& code, const std::string& asdp, const std::string& dept,
               const std::string& count) {
  session.Type("A");
  ASSERT_TRUE(session.WaitForText("-Add Record"));
  session.Type(std::string(keys::kTab) + std::string(keys::kTab) + code + std::string(keys::kTab) + asdp +
               std::string(keys::kTab) + dept + std::string(keys::kF2));
  ASSERT_TRUE(session.WaitForText(count)) << session.Screen();
  session.Type(keys::kEsc);
  ASSERT_TRUE(session.WaitForText("Add a new record to the database"));
}

// From the browse menu back to the main one.
void LeaveBrowse(e2e::Session& session) {
  session.Type("E");
  ASSERT_TRUE(session.WaitForText("Search for a record on a code or name"));
}

void FindRecord(e2e::Session& session, const std::string& code) {
  session.Type("F" + code + "\r");
  ASSERT_TRUE(session.WaitForText("Change fields in this record")) << session.Screen();
}

// qel history without what differs from run to run: the time, the user,
// the host and the process id.
std::string History(const std::string& dir, const std::string& code) {
  const e2e::RunResult run = Qel(dir, {"history", code});
  EXPECT_EQ(run.status, 0) << run.err;
  static const std::regex variable(R"(  \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ  \S+@\S+  ([^\[]+)\[\d+\]  )");
  return std::regex_replace(run.out, variable, " | $1 | ");
}

TEST(JournalEntryPrograms, EachChangeIsInTheHistoryWithItsOldAndNewValues) {
  for (const Program& program : kPrograms) {
    const records::DatabaseLayout& db = *program.Layout;
    SCOPED_TRACE(db.Title);
    const std::string dir = entry_test::MakeDataSetDirectory("LARKSPUR YARD", 1);
    ASSERT_EQ(Qel(dir, {"journal", "on", "--db", db.Word}).status, 0);
    {
      e2e::Session session("exec " + e2e::ShellQuote(program.Path), {.directory = dir});
      ASSERT_TRUE(session.WaitForText("Add a new record to the database")) << session.Screen();
      AddRecord(session, "K1", "A1", "OPS", "     1 record  ");
      AddRecord(session, "K2", "A2", "OPS", "     2 records");
      FindRecord(session, "K1");
      session.Type("U");
      ASSERT_TRUE(session.WaitForText("-Add Record"));
      session.Type(std::string(keys::kTab) + std::string(keys::kTab) + std::string(keys::kTab) +
                   std::string(keys::kTab) + "STORES" + std::string(keys::kF2));
      ASSERT_TRUE(session.WaitForText("Change fields in this record"));
      LeaveBrowse(session);
      FindRecord(session, "K2");
      session.Type("D");
      ASSERT_TRUE(session.WaitForText("     1 record  "));
      LeaveBrowse(session);
      session.Type("Q");
      ASSERT_EQ(session.WaitForExit(), 0);
    }
    test_support::WriteFile(dir + "/update.csv", std::string(program.CodeField) + ",DEPT\nK1,HARBOUR\n");
    const e2e::RunResult import = Qel(dir, {"import", "--db", db.Word, "--update", "update.csv"});
    ASSERT_EQ(import.status, 0) << import.err;
    const e2e::RunResult undelete = Qel(dir, {"undelete", "K2", "--db", db.Word});
    ASSERT_EQ(undelete.status, 0) << undelete.err;

    const std::string name = std::filesystem::path(program.Path).filename().string();
    const std::string added = std::string("  ") + program.CodeField + ":  \u2192 K1\n  ASDP NUMBER:  \u2192 A1\n" +
                              "  DEPT:  \u2192 OPS\n  RECORD MARK:  \u2192 " + program.Mark + "\n";
    EXPECT_EQ(History(dir, "K1"), db.Word + " entry 2 | " + name + " | add K1 (slot 1)\n" + added + db.Word +
                                      " entry 4 | " + name + " | update K1 (slot 1)\n  DEPT: OPS \u2192 STORES\n" +
                                      db.Word + " entry 6 | qel import | update K1 (slot 1)\n" +
                                      "  DEPT: STORES \u2192 HARBOUR\n");
    const std::string k2 = std::string("  ") + program.CodeField + ": K2 \u2192 \n  ASDP NUMBER: A2 \u2192 \n" +
                           "  DEPT: OPS \u2192 \n  RECORD MARK: " + program.Mark + " \u2192 \n";
    std::string k2Added = std::regex_replace(added, std::regex("K1"), "K2");
    k2Added = std::regex_replace(k2Added, std::regex("A1"), "A2");
    EXPECT_EQ(History(dir, "K2"), db.Word + " entry 3 | " + name + " | add K2 (slot 2)\n" + k2Added + db.Word +
                                      " entry 5 | " + name + " | delete K2 (slot 2)\n" + k2 + db.Word +
                                      " entry 7 | qel undelete | undelete K2 (slot 2)\n" + k2Added);
    const e2e::RunResult verify = Qel(dir, {"journal", "verify", "--db", db.Word});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_EQ(entry_test::InDirectory(dir, [&] { return journal_test::Disagreements(db); }),
              std::vector<std::string>{});
    test_support::RemoveDirectory(dir);
  }
}

// A small file system of its own for the data set, filled up once the
// program has started: only root can mount one.
TEST(JournalEntryPrograms, AFullDiskRefusesAJournaledAddAndLeavesTheSetAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  test_support::TempDir mountPoint("journal-full");
  ASSERT_EQ(mount("tmpfs", mountPoint.Path().c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
  struct Unmount {
    std::string Path;
    ~Unmount() { umount2(Path.c_str(), MNT_DETACH); }
  } unmount{mountPoint.Path()};
  const std::string dir = mountPoint.Path();
  const std::string seed = entry_test::MakeDataSetDirectory("LARKSPUR YARD", 1);
  std::filesystem::copy_file(seed + "/QEL.CFG", dir + "/QEL.CFG");
  test_support::RemoveDirectory(seed);
  test_support::WriteFile(dir + "/in.csv", std::string("DEPT SER NUM,DEPT,ASDP NUMBER\nF1,OPS,A1\n"));
  ASSERT_EQ(Qel(dir, {"journal", "on", "--db", "software"}).status, 0);
  const auto journalSize = [&] { return static_cast<long>(std::filesystem::file_size(dir + "/qelS.JNL")); };
  long size = journalSize();
  ASSERT_EQ(Qel(dir, {"import", "in.csv"}).status, 0);
  // The Add's entry must need a page of its own: a full tmpfs still takes
  // what fits into the journal's last page. So the journal is first brought
  // to end just short of a page boundary, by records padded to measure.
  const long addLength = journalSize() - size;
  const long low = 4096 - addLength + 8, high = 4096 - 8;
  for (int i = 0; i < 60 && (journalSize() % 4096 < low || journalSize() % 4096 > high); ++i) {
    const long need = (low - journalSize() % 4096 + 4096) % 4096;
    const long padding = std::clamp(need - addLength - 43, 0L, 55L);
    test_support::WriteFile(dir + "/pad.csv", "DEPT SER NUM,DEPT,ASDP NUMBER,SYS REQMTS 1\nP" + std::to_string(i) +
                                                  ",OPS,A1," + std::string(static_cast<std::size_t>(padding), 'p') +
                                                  "\n");
    ASSERT_EQ(Qel(dir, {"import", "pad.csv"}).status, 0);
  }
  ASSERT_GE(journalSize() % 4096, low);
  ASSERT_LE(journalSize() % 4096, high);
  std::vector<std::pair<std::string, std::string>> before;
  {
    e2e::Session session("exec " + e2e::ShellQuote(SOFTWARE_DB_PATH), {.directory = dir});
    ASSERT_TRUE(session.WaitForText("Add a new record to the database")) << session.Screen();
    {
      // What is left of the disk, taken by one file, once the program has
      // its marker.
      std::ofstream filler(dir + "/filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), block.size())) {
      }
    }
    std::ofstream(dir + "/filler", std::ios::binary | std::ios::app).write("x", 1);
    before = entry_test::DirectoryContents(dir);
    session.Type("A");
    ASSERT_TRUE(session.WaitForText("-Add Record"));
    session.Type(std::string(keys::kTab) + std::string(keys::kTab) + "F2" + std::string(keys::kTab) + "A2" +
                 std::string(keys::kTab) + "OPS" + std::string(keys::kF2));
    ASSERT_TRUE(session.WaitForText("Keyed File Error")) << session.Screen();
    EXPECT_TRUE(session.WaitForText("101: Disk write error")) << session.Screen();
    session.Type("\r");
    session.WaitForExit();
  }
  std::filesystem::remove(dir + "/filler");
  // The program's end by its report leaves the marker and KEYFILE.ERR, and
  // the next start's recovery: the records and the journal as they were.
  auto after = entry_test::DirectoryContents(dir);
  std::erase_if(after, [](const auto& file) { return file.first == "KEYFILE.ERR" || file.first == "qelS.LCK"; });
  auto expected = before;
  std::erase_if(expected, [](const auto& file) { return file.first == "filler"; });
  for (const auto& kept : expected) {
    const std::string& file = kept.first;
    if (file == "qelS.JNL" || file == "qelS.DAT") {
      auto it = std::find_if(after.begin(), after.end(), [&](const auto& f) { return f.first == file; });
      ASSERT_NE(it, after.end()) << file;
      EXPECT_EQ(it->second, kept.second) << file;
    }
  }
  EXPECT_EQ(Qel(dir, {"journal", "verify"}).status, 0);
  EXPECT_EQ(Qel(dir, {"check"}).status, 0);
  EXPECT_EQ(entry_test::InDirectory(dir, [] { return journal_test::Disagreements(records::SoftwareLayout()); }),
            std::vector<std::string>{});
}

}  // namespace
