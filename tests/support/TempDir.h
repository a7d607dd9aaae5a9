// Scratch directories for tests: fresh, private, and gone afterwards with
// everything in them (rights that a test took away are given back first).
#pragma once

#include <string>

namespace test_support {

// Makes a fresh directory "qel-<purpose>-XXXXXX" in the system's temporary
// directory ($TMPDIR, else /tmp) and returns its path; the caller may remove
// it (RemoveDirectory), and what is left is removed when the process that
// made it exits. Throws std::runtime_error when it cannot be made.
std::string MakeTempDirectory(const std::string& purpose = "test");

// Removes a directory and all in it, making each directory in it writable
// first; errors are ignored.
void RemoveDirectory(const std::string& path);

// Copies every file of the directory `from` into the directory `to`
// (replacing files of the same names): a data set set aside and laid out
// again for each run of a test.
void CopyFiles(const std::string& from, const std::string& to);

// A fresh directory for the lifetime of the object.
class TempDir {
 public:
  explicit TempDir(const std::string& purpose = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A fresh directory that is the current one for the lifetime of the
// object; the directory current before comes back at the end.
class CurrentTempDir : public TempDir {
 public:
  explicit CurrentTempDir(const std::string& purpose = "test");
  ~CurrentTempDir();

 private:
  std::string previous_;
};

}  // namespace test_support
