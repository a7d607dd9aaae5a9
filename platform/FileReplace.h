// Writing a new version of a whole file so that a crash leaves the old one
// or the new one, never a mixture, and so that nothing planted under a name
// of ours (a symbolic link, a guessed temporary name) is written through:
// the bytes go to a temporary file created exclusively under an
// unpredictable name beside the file, which is committed, renamed over the
// file, and the directory committed. Everything goes through the file
// service (platform/Files.h), so that tests can inject faults and crashes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace platform {

// Temporaries are named "<file>.rebuild-tmp-XXXXXX" (six random letters or
// digits); earlier versions used "<file>.rebuild-tmp" itself.
inline constexpr char kTemporaryMark[] = ".rebuild-tmp";

// What a replacement does with a symbolic link found under the name.
enum class LinkRule {
  kReplaceTarget,  // a link to a regular file: the file it names is replaced
  kReplaceLink,    // the name itself is replaced; no link is followed
};

// The name a replacement of `name` renames onto: the name as it exists
// (exact or its case-insensitive match) or `name` itself when nothing is
// there; with kReplaceTarget and a symbolic link there, the file at the end
// of the links. Returns 0, or kLinkRefused for a link that names nothing or
// something other than a regular file.
int ReplacementTarget(const std::string& name, LinkRule rule, std::string* target);

// One replacement in progress. Destroying it without Commit, or a signal
// caught through platform/TerminationCleanup.h, removes the temporary and
// leaves the file as it was.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the temporary beside ReplacementTarget(name, rule).
  int Begin(const std::string& name, LinkRule rule);
  // The temporary, for writing the new contents; valid after Begin.
  File& Output() { return *file_; }
  const std::string& Target() const { return target_; }
  // Commits the temporary, renames it over the target and commits the
  // directory. On failure the target is unchanged and the temporary gone.
  // With kUnsynced only the rename is done (for a report that is worth
  // leaving even on a disk that refuses to commit).
  enum Durability { kSynced, kUnsynced };
  int Commit(Durability durability = kSynced);

 private:
  void Discard();

  std::string target_;
  std::string temporary_;
  std::unique_ptr<File> file_;
  int cleanup_ = -1;  // the temporary's removal by a caught signal
};

// Writes `n` bytes at `offset` of `file` in chunks; a short write is 101.
int WriteAllAt(File& file, std::uint64_t offset, const void* bytes, std::size_t n);

// Replaces (or creates) the named file with `n` bytes at once.
int ReplaceFile(const std::string& name, LinkRule rule, const void* bytes, std::size_t n,
                FileReplacement::Durability durability = FileReplacement::kSynced);

// The temporaries of `name` (any spelling of its case) found beside it and,
// when it is a link, beside the file it names; full names as given to the
// file service.
std::vector<std::string> TemporariesOf(const std::string& name);

// The temporaries of every file whose name begins with `prefix`'s base
// name (any spelling of its case), found in `prefix`'s directory: for the
// backups of a file ("<file>.bak-<date>"), whose names are not known ahead.
std::vector<std::string> TemporariesOfNamesStartingWith(const std::string& prefix);

}  // namespace platform
