// A full disk under qel import, backup and restore: the data set on a
// small tmpfs, filled but for a few pages. Each command ends with the
// true cause (no space left), and the data set is byte for byte as it was,
// with nothing of the command's own left beside it. Mounting needs root,
// as the tests have here and in CI; elsewhere the test says why it skips.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/qel/QelRun.h"
#include "tests/qel/SampleSets.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr char kFiller[] = "filler";

// A tmpfs of `bytes`, mounted on a fresh directory for the object's life.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes) : path_(test_support::MakeTempDirectory("disk")) {
    const std::string options = "size=" + std::to_string(bytes);
    if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (why_.empty()) umount2(path_.c_str(), MNT_DETACH);
    test_support::RemoveDirectory(path_);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  const std::string& Path() const { return path_; }

  // Fills the disk with one file until it takes no more, then gives back
  // `spare` bytes of it.
  void FillLeaving(std::size_t spare) {
    const std::string filler = path_ + "/" + kFiller;
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string block(4096, 'f');
    off_t size = 0;
    for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;) size += n;
    EXPECT_EQ(errno, ENOSPC);
    ASSERT_GE(size, static_cast<off_t>(spare));
    ASSERT_EQ(ftruncate(fd, size - static_cast<off_t>(spare)), 0);
    close(fd);
  }

 private:
  std::string path_;
  std::string why_;
};

// Every name in `dir` but the filler, with its bytes.
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != kFiller) contents[name] = test_support::ReadFileIfAny(entry.path().string());
  }
  return contents;
}

TEST(FullDisk, ImportBackupAndRestoreSayNoSpaceAndChangeNothing) {
  // What the commands bring in, kept off the small disk.
  const std::string source = qeltest::MakeSampleSet("NEW SITE", 300, 200);
  const std::string store = test_support::MakeTempDirectory("e2e");
  ASSERT_EQ(qeltest::Qel(source, {"backup", "-o", store + "/new.tar.gz"}).status, 0);
  ASSERT_EQ(qeltest::Qel(source, {"export", "--db", "software", "-o", store + "/new.csv"}).status, 0);
  std::string added = "DEPT SER NUM,DEPT,ASDP NUMBER\n";
  for (int i = 1; i <= 300; ++i) added += "N" + std::to_string(1000 + i) + ",stores,n-" + std::to_string(i) + "\n";
  test_support::WriteFile(store + "/added.csv", added);
  const std::string old = qeltest::MakeSampleSet("OLD SITE", 200, 100);
  std::size_t unpacked = 0;  // whole pages, as the small disk gives them
  for (const std::string& name : qeltest::kSetFiles) unpacked += (fs::file_size(source + "/" + name) + 4095) / 4096 * 4096;

  struct Case {
    std::string name;
    std::vector<std::string> args;  // after "qel"
    bool withSet;                   // the old set on the disk (else an empty directory)
    std::size_t spare;              // bytes left free: room for the lock markers only
    std::string err;
  };
  const std::vector<Case> cases = {
      {"import", {"import", store + "/added.csv"}, true, 8192,
       "qel import: cannot copy qelS.DAT to qelS.DAT.qel-new: No space left on device; nothing was imported\n"},
      {"import --update", {"import", "--update", store + "/new.csv"}, true, 8192,
       "qel import: cannot copy qelS.DAT to qelS.DAT.qel-new: No space left on device; nothing was imported\n"},
      {"backup", {"backup"}, true, 8192, "qel backup: cannot finish the archive: No space left on device\n"},
      {"restore --force", {"restore", "--force", store + "/new.tar.gz"}, true, 8192,
       "qel restore: refused: cannot unpack qelS.DAT: No space left on device; nothing was changed\n"},
      {"restore", {"restore", store + "/new.tar.gz"}, false, 8192,
       "qel restore: refused: cannot unpack qelS.DAT: No space left on device; nothing was changed\n"},
      // Room for the unpacked copy and the safety backup, not for the copies
      // staged beside the set.
      {"restore --force, full once unpacked", {"restore", "--force", store + "/new.tar.gz"}, true,
       unpacked + (48 << 10),
       "qel restore: cannot copy the archive's qelS.DAT to qelS.DAT.qel-new: No space left on device; nothing was "
       "changed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallDisk disk(4 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (" << disk.Why() << "): needs root";
    if (c.withSet) {
      for (const std::string& name : qeltest::kSetFiles) fs::copy_file(old + "/" + name, disk.Path() + "/" + name);
    }
    disk.FillLeaving(c.spare);
    const auto before = Contents(disk.Path());
    std::vector<std::string> args = c.args;
    const e2e::RunResult run = qeltest::Qel(disk.Path(), args);
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Contents(disk.Path()), before);
  }
  test_support::RemoveDirectory(source);
  test_support::RemoveDirectory(store);
  test_support::RemoveDirectory(old);
}

}  // namespace
