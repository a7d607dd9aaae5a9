// The POSIX file service in a scratch directory: name resolution, open
// modes, transfers and the error codes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Files.h"
#include "platform/ForwardingFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WholeFiles.h"

namespace platform::test {
namespace {

namespace fs = std::filesystem;

// Checks the real file service against actual files in a scratch directory, and the switch that
// puts another file system in its place. Tests lay files down and read them back with the support
// helpers, so what the service did is judged from outside it; names go in through Path, results
// come back as DOS-style codes plus out parameters. Names resolve by exact spelling first, then by
// a single match that differs in case, and opens, removals, renames and identities all follow that
// rule. Code that needs an ordinary user or a lowered resource limit runs through a helper and
// hands its outcome back as a number.
class FilesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void Make(const std::string& name, const std::string& content = "") const {
    test_support::WriteFile(Path(name), content);
  }

  std::string Content(const std::string& name) const {
    return test_support::ReadFileIfAny(Path(name));
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order, so the names are sorted before they are compared with
    // a list. The sort is by byte, which puts capitals first: "X.DAT", "x.Dat", "x.dat".
    std::sort(names.begin(), names.end());
    return names;
  }

  FileSystem& files = RealFiles();
  // Must stay declared ahead of dir_: members are initialised in declaration order, and dir_ takes
  // its value from temp_.
  const test_support::TempDir temp_{"files"};
  const std::string dir_ = temp_.Path();
};

TEST_F(FilesTest, CreateWriteReadSizeSyncClose) {
  std::unique_ptr<File> file;
  ASSERT_EQ(files.Open(Path("new.dat"), OpenMode::kCreate, &file), dos::kOk);
  std::size_t moved = 0;
  // Writing at offset 4 of an empty file leaves a gap of four bytes that read as zeros, so the
  // size becomes 4 + 4 = 8.
  EXPECT_EQ(file->WriteAt(4, "data", 4, &moved), dos::kOk);
  EXPECT_EQ(moved, 4u);
  std::uint64_t size = 0;
  EXPECT_EQ(file->Size(&size), dos::kOk);
  EXPECT_EQ(size, 8u);
  // A hint before the commit: it changes nothing a read sees.
  EXPECT_EQ(file->StartWriteBack(0, size), dos::kOk);
  EXPECT_EQ(file->Sync(), dos::kOk);

  char buffer[16] = {};
  // The buffer has room for 16 bytes but only 8 - 2 = 6 are left from offset 2: two zeros of the
  // gap, then "data".
  EXPECT_EQ(file->ReadAt(2, buffer, sizeof buffer, &moved), dos::kOk);
  EXPECT_EQ(moved, 6u);  // short at the end of the file, not an error
  // The length is passed because a string built from the bare literal would end at its first zero
  // byte.
  EXPECT_EQ(std::string(buffer, 6), std::string("\0\0data", 6));
  // Starting beyond the end is a success that moves nothing, so a caller must look at the count,
  // not at the code, to notice the end of the file.
  EXPECT_EQ(file->ReadAt(100, buffer, 4, &moved), dos::kOk);
  EXPECT_EQ(moved, 0u);

  EXPECT_EQ(file->Close(), dos::kOk);
  // The object outlives its Close: a second Close and every later operation answer kFileNotOpen
  // and do not touch a descriptor that may since belong to another file.
  EXPECT_EQ(file->Close(), dos::kFileNotOpen);
  EXPECT_EQ(file->ReadAt(0, buffer, 1, &moved), dos::kFileNotOpen);
  EXPECT_EQ(file->WriteAt(0, "x", 1, &moved), dos::kFileNotOpen);
  EXPECT_EQ(file->Size(&size), dos::kFileNotOpen);
  EXPECT_EQ(file->Sync(), dos::kFileNotOpen);
  EXPECT_EQ(file->StartWriteBack(0, 8), dos::kFileNotOpen);
  // Takes the file's path, not the directory's, and needs no open file: this one is closed by now.
  EXPECT_EQ(files.SyncDirectoryOf(Path("new.dat")), dos::kOk);
  EXPECT_EQ(Content("new.dat"), std::string("\0\0\0\0data", 8));
}

TEST_F(FilesTest, CreateEmptiesAnExistingFile) {
  Make("old.dat", "previous contents");
  std::unique_ptr<File> file;
  ASSERT_EQ(files.Open(Path("old.dat"), OpenMode::kCreate, &file), dos::kOk);
  // Starts at 1 so that the 0 expected below can only come from the call.
  std::uint64_t size = 1;
  EXPECT_EQ(file->Size(&size), dos::kOk);
  EXPECT_EQ(size, 0u);
}

TEST_F(FilesTest, ResolveFindsExactThenUniqueCaseInsensitiveMatch) {
  Make("QELS.DAT");
  Make("qel.ixa");
  // These two names must be separate files, so the scratch directory has to be on a case-sensitive
  // file system.
  Make("a.dat");
  Make("A.DAT");
  struct Case {
    std::string asked;
    int code;
    std::string actual;
  };
  // An exact spelling wins even when others differ only in case, so "a.dat" and "A.DAT" each find
  // themselves. "a.DAT" equals neither and matches both, hence ambiguous. "qelS.DA" is only the
  // beginning of a name, which is no match.
  const std::vector<Case> cases = {
      {"QELS.DAT", dos::kOk, "QELS.DAT"}, {"qelS.DAT", dos::kOk, "QELS.DAT"},
      {"qel.ixA", dos::kOk, "qel.ixa"},   {"a.dat", dos::kOk, "a.dat"},
      {"A.DAT", dos::kOk, "A.DAT"},       {"a.DAT", dos::kAmbiguousName, ""},
      {"qelS.DA", dos::kFileNotFound, ""}, {"nothere", dos::kFileNotFound, ""},
  };
  for (const Case& c : cases) {
    std::string actual;
    EXPECT_EQ(files.Resolve(Path(c.asked), &actual), c.code) << c.asked;
    if (c.code == dos::kOk) {
      EXPECT_EQ(actual, Path(c.actual)) << c.asked;
    }
  }
}

TEST_F(FilesTest, OpenGoesThroughResolve) {
  Make("QEL.CFG", "site");
  std::unique_ptr<File> file;
  ASSERT_EQ(files.Open(Path("qel.cfg"), OpenMode::kReadOnly, &file), dos::kOk);
  char buffer[4];
  std::size_t moved = 0;
  EXPECT_EQ(file->ReadAt(0, buffer, 4, &moved), dos::kOk);
  // The buffer has no terminating zero, so the string is bounded by the count read.
  EXPECT_EQ(std::string(buffer, moved), "site");
  Make("q.cfg");
  Make("Q.CFG");
  // The pointer still holds the open QEL.CFG here. A failed open must clear it, so that a caller
  // cannot go on using the earlier file by mistake.
  EXPECT_EQ(files.Open(Path("Q.cfg"), OpenMode::kReadWrite, &file),
            dos::kAmbiguousName);
  EXPECT_EQ(file, nullptr);
}

TEST_F(FilesTest, CreateReusesTheOneExistingSpelling) {
  Make("QELS.IXN", "old");
  std::unique_ptr<File> file;
  // Creating under another spelling has to empty QELS.IXN itself. A second file beside it would
  // make every later request in a third spelling ambiguous.
  ASSERT_EQ(files.Open(Path("qelS.IXN"), OpenMode::kCreate, &file), dos::kOk);
  std::size_t moved = 0;
  EXPECT_EQ(file->WriteAt(0, "new", 3, &moved), dos::kOk);
  EXPECT_EQ(file->Close(), dos::kOk);
  EXPECT_EQ(Entries(), std::vector<std::string>{"QELS.IXN"});
  EXPECT_EQ(Content("QELS.IXN"), "new");

  // With two spellings present and neither exact, the exact name is made.
  Make("x.dat");
  Make("X.DAT");
  // Create differs here from the other modes: Resolve calls such a name ambiguous, while Create
  // takes it literally and adds a third spelling.
  ASSERT_EQ(files.Open(Path("x.Dat"), OpenMode::kCreate, &file), dos::kOk);
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"QELS.IXN", "X.DAT", "x.Dat", "x.dat"}));
}

TEST_F(FilesTest, OpenErrors) {
  Make("dir.dat");
  fs::create_directory(Path("folder"));
  Make("victim", "kept");
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0644), 0);
  fs::create_symlink(Path("victim"), Path("link"));
  fs::create_symlink(Path("nowhere"), Path("dangling"));
  fs::create_symlink(Path("folder"), Path("dirlink"));
  struct Case {
    std::string name;
    OpenMode mode;
    int code;
  };
  // A missing last component is kFileNotFound; a missing parent, or one that is a plain file as
  // dir.dat is, gives kPathNotFound. kCreateNew answers kFileExists for whatever occupies the
  // name, even a folder or a dangling link, where kCreate tells the kinds apart.
  const std::vector<Case> cases = {
      {"missing.dat", OpenMode::kReadWrite, dos::kFileNotFound},
      {"missing.dat", OpenMode::kReadOnly, dos::kFileNotFound},
      {"nodir/file.dat", OpenMode::kReadWrite, dos::kPathNotFound},
      {"nodir/file.dat", OpenMode::kCreate, dos::kPathNotFound},
      {"dir.dat/file.dat", OpenMode::kReadOnly, dos::kPathNotFound},
      {"folder", OpenMode::kReadWrite, dos::kAccessDenied},
      {"folder", OpenMode::kCreate, dos::kAccessDenied},
      {"folder", OpenMode::kReadOnly, dos::kAccessDenied},
      {"folder", OpenMode::kCreateNew, dos::kFileExists},
      // A pipe is refused at once, never waited on.
      {"pipe", OpenMode::kReadOnly, dos::kNotRegularFile},
      {"pipe", OpenMode::kReadWrite, dos::kNotRegularFile},
      {"pipe", OpenMode::kCreate, dos::kNotRegularFile},
      {"/dev/null", OpenMode::kReadOnly, dos::kNotRegularFile},
      {"/dev/full", OpenMode::kReadWrite, dos::kNotRegularFile},
      // No create goes through a link, wherever it leads.
      {"link", OpenMode::kCreate, dos::kLinkRefused},
      {"link", OpenMode::kCreateNew, dos::kFileExists},
      {"dangling", OpenMode::kCreate, dos::kLinkRefused},
      {"dangling", OpenMode::kCreateNew, dos::kFileExists},
      {"dirlink", OpenMode::kCreate, dos::kLinkRefused},
      {"dir.dat", OpenMode::kCreateNew, dos::kFileExists},
  };
  for (const Case& c : cases) {
    std::unique_ptr<File> file;
    // The device names are absolute and are used as they are; the rest are placed in the scratch
    // directory.
    const std::string path = c.name[0] == '/' ? c.name : Path(c.name);
    EXPECT_EQ(files.Open(path, c.mode, &file), c.code)
        << c.name << " mode " << static_cast<int>(c.mode);
    EXPECT_EQ(file, nullptr) << c.name;
  }
  // The codes alone would not show a create that did its damage before refusing, so the link
  // targets are checked: the victim not emptied, the dangling target not made, nothing put in the
  // folder.
  EXPECT_EQ(Content("victim"), "kept");
  EXPECT_FALSE(fs::exists(Path("nowhere")));
  EXPECT_TRUE(fs::is_empty(Path("folder")));
}

TEST_F(FilesTest, ExistingFilesAreReachedThroughLinks) {
  Make("elsewhere.dat", "abc");
  fs::create_symlink(Path("elsewhere.dat"), Path("qelS.DAT"));
  std::unique_ptr<File> file;
  // Two steps are needed to get there: "qels.dat" matches the link qelS.DAT by case, and the link
  // then leads to elsewhere.dat. Writing "de" at offset 3 extends "abc" to "abcde".
  ASSERT_EQ(files.Open(Path("qels.dat"), OpenMode::kReadWrite, &file), dos::kOk);
  std::size_t done = 0;
  ASSERT_EQ(file->WriteAt(3, "de", 2, &done), dos::kOk);
  file->Close();
  EXPECT_EQ(Content("elsewhere.dat"), "abcde");
}

TEST_F(FilesTest, WriteThroughReadOnlyOpenFails) {
  Make("ro.dat", "x");
  std::unique_ptr<File> file;
  ASSERT_EQ(files.Open(Path("ro.dat"), OpenMode::kReadOnly, &file), dos::kOk);
  // Starts at 9 to show that a failed write sets the count to 0 and does not leave the old value
  // standing.
  std::size_t moved = 9;
  EXPECT_EQ(file->WriteAt(0, "y", 1, &moved), dos::kInvalidHandle);
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(Content("ro.dat"), "x");
}

TEST_F(FilesTest, ReadOnlyFileDeniesReadWriteOpen) {
  Make("ro.dat", "x");
  ASSERT_EQ(::chmod(Path("ro.dat").c_str(), 0444), 0);
  // The other user must be able to search the directory. Otherwise even the read-only open would
  // fail, and the two denials would say nothing about the file's own mode.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  // Permission bits do not bind root: the opens run as an ordinary user.
  const int failures = test_support::RunUnprivileged([&] {
    std::unique_ptr<File> file;
    // Each failed expectation sets its own bit, so one number names them all: 5 would mean the
    // read-write and the read-only open both went wrong.
    int failed = 0;
    if (files.Open(Path("ro.dat"), OpenMode::kReadWrite, &file) != dos::kAccessDenied) failed |= 1;
    if (files.Open(Path("ro.dat"), OpenMode::kCreate, &file) != dos::kAccessDenied) failed |= 2;
    if (files.Open(Path("ro.dat"), OpenMode::kReadOnly, &file) != dos::kOk) failed |= 4;
    return failed;
  });
  EXPECT_EQ(failures, 0) << "1: read-write open, 2: create, 4: read-only open";
  EXPECT_EQ(Content("ro.dat"), "x");
}

// A write the kernel refuses for lack of room is a disk write error (101),
// with what went out before it counted. A regular file over the process's
// file size limit fails its write with EFBIG as a full disk fails it with
// ENOSPC (a device such as /dev/full is refused as a data file); the limit
// is set in a child process, which ignores the signal that comes with it.
TEST_F(FilesTest, WriteRefusedForRoomIsDiskWriteError) {
  Make("full.dat");
  const int failures = test_support::RunInChild([&] {
    constexpr rlim_t kLimit = 4096;
    const rlimit limit{kLimit, kLimit};
    // Setup failures return at once with 64 or 32, values the later bits cannot reach, since 1 + 2
    // + 4 + 8 is 15.
    if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 64;
    std::unique_ptr<File> file;
    if (files.Open(Path("full.dat"), OpenMode::kReadWrite, &file) != dos::kOk) return 32;
    int failed = 0;
    std::size_t moved = 99;
    // Six bytes fit below the limit, the rest does not.
    if (file->WriteAt(kLimit - 6, "record one", 10, &moved) != dos::kDiskWrite) failed |= 1;
    if (moved != 6) failed |= 2;
    // At the limit itself not one byte fits, and the count must drop to 0 from the 6 left by the
    // write before.
    if (file->WriteAt(kLimit, "x", 1, &moved) != dos::kDiskWrite || moved != 0) failed |= 4;
    if (file->Sync() != dos::kOk || file->Close() != dos::kOk) failed |= 8;
    return failed;
  });
  EXPECT_EQ(failures, 0) << "1: code of a partial write, 2: bytes counted, 4: write past the "
                            "limit, 8: sync or close; 32: open, 64: limit not set";
  // The 4090 zeros are the gap before the write; the part that fitted stays in the file and is not
  // rolled back.
  EXPECT_EQ(Content("full.dat"), std::string(4090, '\0') + "record");
}

TEST_F(FilesTest, RemoveAndRenameResolveNames) {
  Make("KEYFILE.ERR", "one");
  EXPECT_EQ(files.Remove(Path("keyfile.err")), dos::kOk);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(files.Remove(Path("keyfile.err")), dos::kFileNotFound);

  Make("QEL.DAT", "old");
  Make("work.tmp", "new");
  // Both names are resolved: the source is found as work.tmp, and the target as the existing
  // QEL.DAT, which is replaced but keeps its spelling.
  EXPECT_EQ(files.Rename(Path("WORK.TMP"), Path("qel.dat")), dos::kOk);
  EXPECT_EQ(Entries(), std::vector<std::string>{"QEL.DAT"});
  EXPECT_EQ(Content("QEL.DAT"), "new");
  EXPECT_EQ(files.Rename(Path("gone"), Path("x")), dos::kFileNotFound);
  EXPECT_EQ(files.SyncDirectoryOf(Path("nodir/x")), dos::kPathNotFound);
}

TEST(DosCodes, FromErrno) {
  // Several errors share a code, so the mapping cannot be reversed: the four permission-like
  // errors and EISDIR all become kAccessDenied, and running out of space, quota or file size all
  // become kDiskWrite.
  const std::vector<std::pair<int, int>> cases = {
      {0, dos::kOk},
      {ENOENT, dos::kFileNotFound},
      {ENOTDIR, dos::kPathNotFound},
      {EMFILE, dos::kTooManyOpenFiles},
      {ENFILE, dos::kTooManyOpenFiles},
      {EACCES, dos::kAccessDenied},
      {EPERM, dos::kAccessDenied},
      {EROFS, dos::kAccessDenied},
      {ETXTBSY, dos::kAccessDenied},
      {EISDIR, dos::kAccessDenied},
      {EBADF, dos::kInvalidHandle},
      {ENOMEM, dos::kNotEnoughMemory},
      {ENOSPC, dos::kDiskWrite},
      {EFBIG, dos::kDiskWrite},
      {EDQUOT, dos::kDiskWrite},
      {EIO, dos::kDiskRead},
      {EINVAL, dos::kDiskRead},
  };
  for (auto [error, code] : cases) {
    EXPECT_EQ(DosCodeFromErrno(error), code) << "errno " << error;
  }
}

// Overrides Open alone, with a failure the real service would not give for a plain create, so the
// code itself shows which file system answered.
class NoFiles : public ForwardingFileSystem {
 public:
  int Open(const std::string&, OpenMode, std::unique_ptr<File>*) override {
    return dos::kTooManyOpenFiles;
  }
};

// Installations nest, and each puts back the one before it however its
// scope is left.
TEST(FileSystemSwitch, InstalledFileSystemIsUsedUntilItsScopeEnds) {
  NoFiles fake, inner;
  {
    ScopedFileSystem installed(fake);
    std::unique_ptr<File> file;
    EXPECT_EQ(Files().Open("anything", OpenMode::kCreate, &file),
              dos::kTooManyOpenFiles);
    {
      ScopedFileSystem nested(inner);
      EXPECT_EQ(&Files(), &inner);
    }
    EXPECT_EQ(&Files(), &fake);
    // Unwinding destroys the scoped object before the handler is entered, so the outer file system
    // is back by the time of the check that follows.
    try {
      ScopedFileSystem halted(inner);
      throw Halted{3};
    } catch (const Halted&) {
    }
    EXPECT_EQ(&Files(), &fake);
  }
  // With no installation left, Files() is the real service again. Comparing addresses works
  // because RealFiles() hands out the same object at each call.
  EXPECT_EQ(&Files(), &RealFiles());
}

// The forwarding base passes every operation through unchanged.
TEST_F(FilesTest, ForwardingFileSystemPassesEverythingThrough) {
  ForwardingFileSystem forwarding;
  std::unique_ptr<File> file;
  ASSERT_EQ(forwarding.Open(Path("Fwd.Dat"), OpenMode::kCreate, &file), dos::kOk);
  std::size_t n = 0;
  ASSERT_EQ(file->WriteAt(2, "abc", 3, &n), dos::kOk);
  std::uint64_t size = 0;
  ASSERT_EQ(file->Size(&size), dos::kOk);
  EXPECT_EQ(size, 5u);
  char back[3] = {};
  ASSERT_EQ(file->ReadAt(2, back, 3, &n), dos::kOk);
  EXPECT_EQ(std::string(back, 3), "abc");
  EXPECT_EQ(file->Sync(), dos::kOk);
  EXPECT_EQ(file->Lock(LockKind::kExclusive), dos::kOk);
  FileIdentity opened, named;
  ASSERT_EQ(file->Identity(&opened), dos::kOk);
  ASSERT_EQ(forwarding.Identity(Path("FWD.DAT"), &named), dos::kOk);
  // One identity comes from the open file, the other from its name in a different case; they must
  // agree for a lock holder to check that a name still leads to its file.
  EXPECT_EQ(opened, named);
  EXPECT_EQ(file->Close(), dos::kOk);
  std::string actual;
  ASSERT_EQ(forwarding.Resolve(Path("FWD.DAT"), &actual), dos::kOk);
  EXPECT_EQ(actual, Path("Fwd.Dat"));
  EXPECT_EQ(forwarding.DirectoryWritable(Path("Fwd.Dat")), dos::kOk);
  EXPECT_EQ(forwarding.SyncDirectoryOf(Path("Fwd.Dat")), dos::kOk);
  ASSERT_EQ(forwarding.Rename(Path("fwd.dat"), Path("other.dat")), dos::kOk);
  EXPECT_EQ(forwarding.Remove(Path("other.dat")), dos::kOk);
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

// Creating a file that must be new: refused for any spelling of an existing
// one, and nothing of the existing file is touched.
TEST_F(FilesTest, CreateNewRefusesAnExistingFile) {
  Make("MARK.LCK", "kept");
  std::unique_ptr<File> file;
  // To a case-sensitive file system "mark.lck" is a free name, so an exclusive create by the
  // kernel alone would succeed; the refusal depends on looking for other spellings first.
  for (const char* name : {"MARK.LCK", "mark.lck"}) {
    EXPECT_EQ(files.Open(Path(name), OpenMode::kCreateNew, &file), dos::kFileExists) << name;
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_EQ(Content("MARK.LCK"), "kept");
  ASSERT_EQ(files.Open(Path("new.lck"), OpenMode::kCreateNew, &file), dos::kOk);
  std::size_t n = 0;
  EXPECT_EQ(file->WriteAt(0, "x", 1, &n), dos::kOk);
  file->Close();
  EXPECT_EQ(Content("new.lck"), "x");
  EXPECT_EQ(files.Open(Path("missing/new.lck"), OpenMode::kCreateNew, &file), dos::kPathNotFound);
}

// Locks conflict between two opens of one file as flock's do: one
// exclusive holder, or any number of shared ones; Close lets go.
TEST_F(FilesTest, LocksConflictBetweenOpensOfOneFile) {
  Make("held.lck");
  // Each call yields a separate open of the same file. The lock belongs to the open, which is why
  // two of them can conflict within one process.
  auto open = [&] {
    std::unique_ptr<File> file;
    EXPECT_EQ(files.Open(Path("held.lck"), OpenMode::kReadOnly, &file), dos::kOk);
    return file;
  };
  std::unique_ptr<File> first = open(), second = open();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Lock(LockKind::kShared), dos::kOk);
  EXPECT_EQ(second->Lock(LockKind::kShared), dos::kOk);
  EXPECT_EQ(second->Close(), dos::kOk);
  second = open();
  // The refusal comes back at once. A lock call that waited would hang here, as the holder is
  // released further down in this same thread.
  EXPECT_EQ(second->Lock(LockKind::kExclusive), dos::kLockViolation);
  EXPECT_EQ(first->Close(), dos::kOk);
  EXPECT_EQ(second->Lock(LockKind::kExclusive), dos::kOk);
  first = open();
  EXPECT_EQ(first->Lock(LockKind::kShared), dos::kLockViolation);
  EXPECT_EQ(second->Close(), dos::kOk);
  EXPECT_EQ(second->Lock(LockKind::kShared), dos::kFileNotOpen);
}

// An open file keeps its identity; a name that now leads elsewhere shows it.
TEST_F(FilesTest, IdentityTellsWhetherANameStillLeadsToAnOpenFile) {
  Make("a.lck");
  Make("b.lck");
  std::unique_ptr<File> file;
  ASSERT_EQ(files.Open(Path("a.lck"), OpenMode::kReadWrite, &file), dos::kOk);
  FileIdentity opened, a, b;
  ASSERT_EQ(file->Identity(&opened), dos::kOk);
  ASSERT_EQ(files.Identity(Path("A.LCK"), &a), dos::kOk);
  EXPECT_EQ(opened, a);
  ASSERT_EQ(files.Identity(Path("b.lck"), &b), dos::kOk);
  EXPECT_FALSE(opened == b);
  ASSERT_EQ(files.Remove(Path("a.lck")), dos::kOk);
  EXPECT_EQ(files.Identity(Path("a.lck"), &a), dos::kFileNotFound);
  // The removed file is still open, so its inode stays in use and the new a.lck cannot be given
  // the same one. Closing the file before this step could let the identity repeat.
  Make("a.lck");
  ASSERT_EQ(files.Identity(Path("a.lck"), &a), dos::kOk);
  EXPECT_FALSE(opened == a) << "a new file under the old name";
}

// A directory that cannot be written (checked as an unprivileged user, since
// root may write anywhere).
TEST_F(FilesTest, DirectoryWritableSaysWhenFilesCannotBeCreatedThere) {
  fs::create_directory(Path("closed"));
  // Read and search rights stay on for everyone, so the denial below can only be due to the
  // missing write right.
  fs::permissions(Path("closed"), fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  // Opened to all, so that the unprivileged user can reach "closed" and so that x.lck, directly in
  // here, counts as creatable.
  fs::permissions(dir_, fs::perms::all);
  const std::string closed = Path("closed/x.lck"), open = Path("x.lck");
  const int status = test_support::RunUnprivileged([&] {
    FileSystem& real = RealFiles();
    if (real.DirectoryWritable(closed) != dos::kAccessDenied) return 1;
    if (real.DirectoryWritable(open) != dos::kOk) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0);
  // kOk therefore does not promise that the directory exists; a caller learns that from Open,
  // which answers kPathNotFound.
  EXPECT_EQ(files.DirectoryWritable(Path("missing/x.lck")), dos::kOk) << "left to the open";
}

}  // namespace
}  // namespace platform::test
