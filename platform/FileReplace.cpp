/*
 * Replaces a file by filling a temporary beside it and renaming that into place, and lists
 * temporaries left behind. ReplaceFile shows the order needed: Begin picks the target and creates
 * the temporary, WriteAllAt fills it, Commit closes and renames it. The first failing step's code
 * is returned, and Discard, run by the destructor too, removes the unfinished temporary. Once the
 * rename is done temporary_ is empty, so a later Discard has nothing to delete.
 */
#include "platform/FileReplace.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "platform/TerminationCleanup.h"

namespace platform {

namespace {

constexpr int kRandomLetters = 6;

// Keeps the slash, so that adding an entry's name gives a usable path: "data/x.dat" gives "data/",
// and a bare name gives an empty string.
std::string DirectoryPart(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

std::string BasePart(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string RandomLetters() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;  // the kernel's random source
  std::string letters;
  // The subtraction leaves out the string's terminating zero, so the index stays among the 62
  // letters and digits.
  for (int i = 0; i < kRandomLetters; ++i) letters += kAlphabet[random() % (sizeof kAlphabet - 1)];
  return letters;
}

// True when `entry` ends as a temporary's name: the mark alone, or the
// mark and its random letters.
bool EndsAsTemporary(const std::string& lower) {
  const std::size_t mark = sizeof kTemporaryMark - 1;
  const std::size_t withLetters = mark + 1 + kRandomLetters;
  if (lower.ends_with(kTemporaryMark)) return true;
  // The mark has 12 characters, so the full ending is 12 + 1 + 6 = 19 long, with the dash 7 from
  // the end.
  return lower.size() >= withLetters && lower.compare(lower.size() - withLetters, mark, kTemporaryMark) == 0 &&
         lower[lower.size() - kRandomLetters - 1] == '-';
}

// True when `entry` is a temporary of the file whose base name is `base`
// (with `anyTail`, of any file whose name begins with it).
bool IsTemporaryOf(const std::string& entry, const std::string& base, bool anyTail) {
  // The mark is already lower case, so only the base needs lowering: "A.DAT" gives the stem
  // "a.dat.rebuild-tmp".
  const std::string stem = Lower(base) + (anyTail ? "" : kTemporaryMark);
  const std::string lower = Lower(entry);
  if (lower.compare(0, stem.size(), stem) != 0) return false;
  // Only what follows the prefix is tested, so a mark inside the prefix itself does not count.
  if (anyTail) return lower.size() > stem.size() && EndsAsTemporary(lower.substr(stem.size()));
  const std::size_t rest = lower.size() - stem.size();
  return rest == 0 || (rest == 1 + kRandomLetters && lower[stem.size()] == '-');
}

void AddTemporaries(const std::string& directory, const std::string& base,
                    std::vector<std::string>* found, bool anyTail = false) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  // A directory that cannot be opened adds nothing and is not reported as an error.
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsTemporaryOf(entry->d_name, base, anyTail)) {
      const std::string name = directory + entry->d_name;
      // TemporariesOf may scan one directory twice, for instance when the name and its target
      // differ only in case; each path is still listed once.
      if (std::find(found->begin(), found->end(), name) == found->end()) found->push_back(name);
    }
  }
  ::closedir(dir);
}

}  // namespace

int ReplacementTarget(const std::string& name, LinkRule rule, std::string* target) {
  std::string actual;
  const int code = Files().Resolve(name, &actual);
  if (code == dos::kFileNotFound) {
    *target = name;
    return dos::kOk;
  }
  if (code != dos::kOk) return code;
  *target = actual;
  struct stat st;
  // lstat looks at the link itself, where stat would already have followed it.
  if (rule == LinkRule::kReplaceLink || ::lstat(actual.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    return dos::kOk;
  }
  char resolved[PATH_MAX];
  // realpath follows the whole chain and fails on a dangling link. The temporary is then made
  // beside the resolved file, so the rename stays within one directory and the link survives.
  if (::realpath(actual.c_str(), resolved) == nullptr || ::stat(resolved, &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return dos::kLinkRefused;
  }
  *target = resolved;
  return dos::kOk;
}

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard() {
  if (file_) file_->Close();
  file_.reset();
  // Removed before the registration is forgotten, so a signal between the two steps still finds
  // the temporary registered.
  if (!temporary_.empty()) Files().Remove(temporary_);
  temporary_.clear();
  termination::Forget(cleanup_);
  cleanup_ = -1;
}

int FileReplacement::Begin(const std::string& name, LinkRule rule) {
  // Drops whatever an earlier Begin on this object left uncommitted.
  Discard();
  int code = ReplacementTarget(name, rule, &target_);
  if (code != dos::kOk) return code;
  // Exclusive creation under a name nobody can guess: whatever another user
  // planted beside the file is never opened.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = target_ + kTemporaryMark + "-" + RandomLetters();
    // Registered first: no signal finds it made and not registered.
    cleanup_ = termination::RemoveOnTermination(candidate);
    code = Files().Open(candidate, OpenMode::kCreateNew, &file_);
    if (code == dos::kOk) {
      temporary_ = candidate;
      return dos::kOk;
    }
    // When the name was taken, the file there is not ours, and a registration left in place would
    // have a later signal delete it.
    termination::Forget(cleanup_);
    cleanup_ = -1;
    // Only a taken name is worth another set of letters. After 100 taken names the caller gets
    // kFileExists.
    if (code != dos::kFileExists) break;
  }
  file_.reset();
  return code;
}

int FileReplacement::Commit(Durability durability) {
  // Needs a successful Begin, since file_ is used unchecked. The file is closed even when Sync
  // failed, and Sync's code wins over Close's. The rename happens only when both succeeded, so
  // contents that failed to reach the disk never replace the target.
  int code = durability == kSynced ? file_->Sync() : dos::kOk;
  const int closeCode = file_->Close();
  file_.reset();
  if (code == dos::kOk) code = closeCode;
  if (code == dos::kOk) code = Files().Rename(temporary_, target_);
  if (code != dos::kOk) {
    Discard();
    return code;
  }
  temporary_.clear();
  termination::Forget(cleanup_);
  cleanup_ = -1;
  return durability == kSynced ? Files().SyncDirectoryOf(target_) : dos::kOk;
}

int WriteAllAt(File& file, std::uint64_t offset, const void* bytes, std::size_t n) {
  constexpr std::size_t kChunk = 1 << 20;
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t done = 0; done < n;) {
    // With n = 2,500,000 the parts are 1,048,576, 1,048,576 and 402,848 bytes; with n = 0 nothing
    // is written and the result is kOk.
    const std::size_t part = std::min(kChunk, n - done);
    std::size_t transferred = 0;
    const int code = file.WriteAt(offset + done, p + done, part, &transferred);
    if (code != dos::kOk) return code;
    if (transferred != part) return dos::kDiskWrite;
    done += part;
  }
  return dos::kOk;
}

int ReplaceFile(const std::string& name, LinkRule rule, const void* bytes, std::size_t n,
                FileReplacement::Durability durability) {
  FileReplacement replacement;
  int code = replacement.Begin(name, rule);
  if (code == dos::kOk) code = WriteAllAt(replacement.Output(), 0, bytes, n);
  if (code == dos::kOk) code = replacement.Commit(durability);
  return code;
}

std::vector<std::string> TemporariesOf(const std::string& name) {
  std::vector<std::string> found;
  AddTemporaries(DirectoryPart(name), BasePart(name), &found);
  std::string target;
  // A link that is refused, or a name that cannot be resolved, leaves just the first scan's
  // results.
  if (ReplacementTarget(name, LinkRule::kReplaceTarget, &target) == dos::kOk && target != name) {
    AddTemporaries(DirectoryPart(target), BasePart(target), &found);
  }
  return found;
}

std::vector<std::string> TemporariesOfNamesStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  AddTemporaries(DirectoryPart(prefix), BasePart(prefix), &found, true);
  return found;
}

}  // namespace platform
