// A data set whose eight database files are symbolic links to files in
// another directory (another disk): every command that replaces files keeps
// the links and puts the new records in the files they name, or refuses
// before it changes anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/ForwardingFiles.h"
#include "repair/SetReplacement.h"
#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace fs = std::filesystem;
using qeltest::Qel;

// The order is relied on below: the first four are the software database, the last four the
// hardware database, and index 2 is qelS.IXN. QEL.CFG is not among them and stays a plain file.
const std::vector<std::string> kLinked = {"qelS.DAT", "qelS.IXC", "qelS.IXN", "qelS.ixA",
                                          "qel.DAT",  "qel.IXC",  "qel.IXN",  "qel.ixA"};

// `software` sets the size of the software database, so sets built with different numbers can be
// told apart by their records and bytes.
std::string MakeSet(const std::string& site, int software) {
  const std::string dir = entry_test::MakeDataSetDirectory(site, 1);
  // WriteDatabase is given no path, so it has to run with the set's directory as the current one.
  entry_test::InDirectory(dir, [&] {
    safety::WriteDatabase(records::SoftwareLayout(), safety::SampleSlots(records::SoftwareLayout(), software, 3));
    safety::WriteDatabase(records::HardwareLayout(), safety::SampleSlots(records::HardwareLayout(), 20, 4));
  });
  return dir;
}

// Moves the eight files of `dir` to `elsewhere` and links them back.
void LinkFilesTo(const std::string& dir, const std::string& elsewhere) {
  for (const std::string& name : kLinked) {
    // The move comes first because a link cannot be created under a name still in use. A rename
    // does not copy, so both directories must be on the same file system.
    fs::rename(dir + "/" + name, elsewhere + "/" + name);
    // `elsewhere` must be an absolute path: a relative target would be looked up from the
    // directory that holds the link.
    fs::create_symlink(elsewhere + "/" + name, dir + "/" + name);
  }
}

// One entry per name in the order of kLinked, so two results can be compared index by index.
// Reading through `dir` follows the links and gives the bytes of the files elsewhere.
std::vector<std::string> Bytes(const std::string& dir) {
  std::vector<std::string> all;
  for (const std::string& name : kLinked) all.push_back(test_support::ReadFileIfAny(dir + "/" + name));
  return all;
}

// Every name of the set a link to its file elsewhere, and nothing staged.
void ExpectLinksKept(const std::string& dir, const std::string& elsewhere) {
  for (const std::string& name : kLinked) {
    EXPECT_TRUE(fs::is_symlink(dir + "/" + name)) << name;
    // read_symlink throws on something that is not a link; the guard lets the remaining names be
    // checked after a failure.
    if (fs::is_symlink(dir + "/" + name)) {
      EXPECT_EQ(fs::read_symlink(dir + "/" + name), elsewhere + "/" + name);
    }
  }
  // Both directories are searched, since a staged copy could be left beside the link or beside the
  // file it names.
  for (const std::string& where : {dir, elsewhere}) {
    for (const auto& entry : fs::directory_iterator(where)) {
      const std::string file = entry.path().filename().string();
      EXPECT_EQ(file.find(".qel-new"), std::string::npos) << file;
      EXPECT_EQ(file.find(".rebuild-tmp"), std::string::npos) << file;
    }
  }
}

// Renames stop after the journal: a restore interrupted there.
class StopAfterJournal : public platform::ForwardingFileSystem {
 public:
  StopAfterJournal() : ForwardingFileSystem(platform::RealFiles()) {}
  int Rename(const std::string& from, const std::string& to) override {
    // The first rename goes through and each later one fails with a disk write error. The count is
    // not reset, so every interruption needs a new object.
    if (++renames_ > 1) return platform::dos::kDiskWrite;
    return ForwardingFileSystem::Rename(from, to);
  }

 private:
  int renames_ = 0;
};

// One command with the state it starts from and the result expected; the loop in the test supplies
// fresh directories.
struct Case {
  const char* Name;
  // Prepares `dir` (its files linked into `elsewhere`) and runs the command.
  std::function<e2e::RunResult(const std::string& dir, const std::string& elsewhere, const std::string& archive)> Run;
  // 2 also selects the checks: the loop then expects nothing changed and skips those for a command
  // that succeeded.
  int Status;
  // The random path of `elsewhere` is written as ELSEWHERE here, and the loop substitutes it in
  // the real output.
  std::string Err;  // the exact standard error
  // True: `elsewhere` now holds the records of the archive's set (restores).
  bool HoldsArchive = false;
  // The loop also takes a code here as a sign that the files elsewhere must differ from before.
  std::string Found;  // a code `qel search` finds afterwards ("" for none)
};

TEST(QelLinkedFiles, EveryReplacingCommandKeepsTheLinksOrRefuses) {
  // The archive's set has 90 software records and the sets it replaces have 30, so old and new
  // contents cannot be mistaken for each other.
  const std::string source = MakeSet("NEW SITE", 90);
  const std::string store = test_support::MakeTempDirectory("e2e");
  const std::string archive = store + "/new.tar.gz";
  ASSERT_EQ(Qel(source, {"backup", "-o", archive}).status, 0);
  const std::vector<std::string> archived = Bytes(source);

  auto write = [](const std::string& path, const std::string& text) { std::ofstream(path) << text; };
  // The lambdas capture `write` and `archived` by reference, so both must outlive the loop that
  // calls them.
  const std::vector<Case> cases = {
      {"import",
       [&](const std::string& dir, const std::string&, const std::string&) {
         write(dir + "/in.csv", "DEPT SER NUM,ASDP NUMBER,DEPT\nZ-77,z-77,gardens\n");
         return Qel(dir, {"import", "in.csv"});
       },
       0, "", false, "Z-77"},
      {"import --update",
       [&](const std::string& dir, const std::string&, const std::string&) {
         // C0004 belongs to the sample records, so this row changes an existing record; "orchards"
         // can be found afterwards if the update reached the linked files.
         write(dir + "/in.csv", "DEPT SER NUM,DEPT\nC0004,orchards\n");
         return Qel(dir, {"import", "--update", "in.csv"});
       },
       0, "", false, "orchards"},
      {"restore without --force",
       [&](const std::string& dir, const std::string&, const std::string& from) {
         // The refusal lists QEL.CFG along with the eight links: a link to a file counts as part
         // of a data set already there.
         return Qel(dir, {"restore", from});
       },
       2,
       "qel restore: refused: this directory already holds a data set (QEL.CFG, qelS.DAT, qelS.IXC, qelS.IXN, "
       "qelS.ixA, qel.DAT, qel.IXC, qel.IXN, qel.ixA); --force replaces it after backing it up\n", false, ""},
      {"restore --force",
       [&](const std::string& dir, const std::string&, const std::string& from) {
         return Qel(dir, {"restore", "--force", from});
       },
       0, "", true, ""},
      {"check --repair of a damaged index",
       [&](const std::string& dir, const std::string& elsewhere, const std::string&) {
         // Another set's name index: sound pages, keys of records not here.
         test_support::WriteFile(elsewhere + "/qelS.IXN", archived[2]);
         return Qel(dir, {"check", "--repair"});  // the final check finds it mended
       },
       1, "", false, ""},
      {"recovery of an interrupted restore",
       [&](const std::string& dir, const std::string& elsewhere, const std::string&) {
         // The archive's software files staged beside their targets, the
         // journal written, no file renamed yet.
         entry_test::InDirectory(dir, [&] {
           std::vector<repair::FileChange> changes;
           for (std::size_t i = 0; i < 4; ++i) {
             // The staged copy lies beside the link's target, not beside the link, so the pending
             // rename replaces the file and leaves the link alone.
             test_support::WriteFile(elsewhere + "/" + kLinked[i] + ".qel-new", archived[i]);
             changes.push_back({kLinked[i], false});
           }
           // `stop` is declared before `installed` and so is destroyed after it; the file system
           // in use must outlive its installation.
           StopAfterJournal stop;
           platform::ScopedFileSystem installed(stop);
           // A nonzero result proves the replacement was cut short. If it had succeeded, the check
           // below would have nothing to recover and the case would test nothing.
           EXPECT_NE(repair::ReplaceTogether(changes), 0);
         });
         return Qel(dir, {"check", "--repair"});
       },
       0, "", false, "C0088"},
      {"import over a link to nothing",
       [&](const std::string& dir, const std::string& elsewhere, const std::string&) {
         // Moving the target away leaves dir/qelS.IXN as a link to nothing, while the other seven
         // links still work.
         fs::rename(elsewhere + "/qelS.IXN", elsewhere + "/moved");
         write(dir + "/in.csv", "DEPT SER NUM,ASDP NUMBER,DEPT\nZ-78,z-78,gardens\n");
         return Qel(dir, {"import", "in.csv"});
       },
       2, "qel import: refused: qelS.IXN is a symbolic link to nothing, not a file\nqel import: nothing was imported\n", false, ""},
      {"restore --force with two links to one file",
       [&](const std::string& dir, const std::string& elsewhere, const std::string& from) {
         // Now qel.IXC and qel.IXN both lead to the same file elsewhere. Replacing both would put
         // two different indexes into one file, one over the other.
         fs::remove(dir + "/qel.IXN");
         fs::create_symlink(elsewhere + "/qel.IXC", dir + "/qel.IXN");
         return Qel(dir, {"restore", "--force", from});
       },
       2,
       "qel restore: refused: qel.IXC is a symbolic link to the file qel.IXN also leads to (ELSEWHERE/qel.IXC); "
       "nothing was changed\n", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dir = MakeSet("OLD SITE", 30);
    const std::string elsewhere = test_support::MakeTempDirectory("e2e");
    LinkFilesTo(dir, elsewhere);
    // Taken before Run, so it is the set as built, without the damage or staged files some cases
    // add.
    const auto before = Bytes(elsewhere);
    e2e::RunResult run = c.Run(dir, elsewhere, archive);
    std::string err = run.err;
    // The temporary directory has a different name in each run; replacing it makes an exact
    // comparison possible.
    if (std::size_t at = err.find(elsewhere); at != std::string::npos) err.replace(at, elsewhere.size(), "ELSEWHERE");
    EXPECT_EQ(run.status, c.Status) << run.out << run.err;
    EXPECT_EQ(err, c.Err);
    if (c.Status == 2) {
      // Nothing changed: no safety backup, no file elsewhere touched.
      for (const auto& entry : fs::directory_iterator(dir)) {
        // The archive being restored lies in `store`, so any .tar.gz here would be a safety backup
        // made before the refusal.
        EXPECT_FALSE(entry.path().string().ends_with(".tar.gz")) << entry.path();
      }
      const auto after = Bytes(elsewhere);
      for (std::size_t i = 0; i < kLinked.size(); ++i) {
        // In the case of the link to nothing, qelS.IXN was moved away by the case itself and has
        // no bytes to compare.
        if (fs::exists(elsewhere + "/" + kLinked[i])) {
          EXPECT_TRUE(after[i] == before[i]) << kLinked[i] << " changed";
        }
      }
      test_support::RemoveDirectory(dir);
      test_support::RemoveDirectory(elsewhere);
      // The checks below do not fit a refusal: two of these cases alter a link or its target
      // themselves, so the set is not sound afterwards.
      continue;
    }
    ExpectLinksKept(dir, elsewhere);
    if (c.HoldsArchive) {
      // A restore must reproduce all eight files byte for byte, and through the links they must
      // arrive elsewhere.
      EXPECT_TRUE(Bytes(elsewhere) == archived) << "the files elsewhere are not the archive's";
    }
    if (!c.Found.empty()) {
      // A successful search shows the new record can be reached; the byte comparison after it
      // shows that the linked files were what changed.
      e2e::RunResult search = Qel(dir, {"search", c.Found});
      EXPECT_EQ(search.status, 0) << search.err;
      EXPECT_TRUE(Bytes(elsewhere) != before) << "the files elsewhere are as they were";
    }
    // A last check without --repair must find nothing wrong, so data, indexes and journal are in
    // order after each command that went through.
    e2e::RunResult check = Qel(dir, {"check"});
    EXPECT_EQ(check.status, 0) << check.out;
    test_support::RemoveDirectory(dir);
    test_support::RemoveDirectory(elsewhere);
  }
  test_support::RemoveDirectory(store);
  test_support::RemoveDirectory(source);
}

// qel print -o replaces a link under the name, as every other output does:
// the file the link named keeps its bytes.
TEST(QelPrintOutput, ReplacesALinkInsteadOfWritingThroughIt) {
  test_support::TempDir dir("e2e");
  test_support::WriteFile(dir.Path("kept.txt"), std::string("Brindle Works ledger\n"));
  fs::create_symlink(dir.Path("kept.txt"), dir.Path("out.txt"));
  test_support::WriteFile(dir.Path("job.prn"), std::string("QUILLON SUPPLY\r\n"));
  // qel runs inside the directory, so the relative out.txt is the link created above.
  e2e::RunResult run = Qel(dir.Path(), {"print", "--text", "-o", "out.txt", "job.prn"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::is_symlink(dir.Path("out.txt")));
  EXPECT_NE(test_support::ReadFile(dir.Path("out.txt")).find("QUILLON SUPPLY"), std::string::npos);
  // Writing through the link would have put the printed text here.
  EXPECT_EQ(test_support::ReadFile(dir.Path("kept.txt")), "Brindle Works ledger\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
  // directory_iterator gives names in no fixed order, so they are sorted before the comparison.
  // The exact list also shows that no temporary file remains.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"job.prn", "kept.txt", "out.txt"}));
}

}  // namespace
