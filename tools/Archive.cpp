/*
 * Writes and reads gzip-compressed tar archives through libarchive without holding a whole file in
 * memory. The writer needs a successful Open first, then for each entry a Begin followed by its
 * Write calls (Add does both), and Close at the end. Its methods share one error text, and once
 * that is set later entries and Close are refused. Reading is a single loop that hands each entry
 * to two callbacks and stops at the first failure.
 */
#include "tools/Archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace tools {

namespace {
std::string ReasonOf(struct archive* archive) {
  const char* reason = archive_error_string(archive);
  return reason != nullptr ? reason : "it ends too early";
}
}  // namespace

ArchiveWriter::~ArchiveWriter() {
  if (archive_ != nullptr) archive_write_free(archive_);
  // libarchive does not close a descriptor it was handed, so an archive abandoned before Close has
  // it closed here.
  if (fd_ >= 0) close(fd_);
}

bool ArchiveWriter::Fail(const std::string& what) {
  // Only the first failure is recorded, so a later one cannot hide the cause.
  if (error_.empty()) {
    // A failed write of the file is libarchive's "Write error"; the system's
    // reason (a full disk, an I/O error) is the one that tells what to do.
    const int code = archive_ != nullptr ? archive_errno(archive_) : errno;
    // A positive code is a system error number and goes to strerror; otherwise libarchive's own
    // text is used, if it has one.
    const char* reason = archive_ != nullptr && code <= 0 ? archive_error_string(archive_) : nullptr;
    error_ = what + ": " + (reason != nullptr ? reason : std::strerror(code > 0 ? code : errno));
  }
  return false;
}

bool ArchiveWriter::Open(const std::string& path) {
  // Made afresh, never through something planted under the name.
  unlink(path.c_str());
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) return Fail("cannot create " + path);
  // Held until the archive is closed: a later command removes a file of
  // this name only when nobody holds it (repair/LeftBehind.h).
  flock(fd_, LOCK_EX);
  archive_ = archive_write_new();
  if (archive_write_add_filter_gzip(archive_) != ARCHIVE_OK ||
      archive_write_set_format_pax_restricted(archive_) != ARCHIVE_OK ||
      archive_write_open_fd(archive_, fd_) != ARCHIVE_OK) {
    return Fail("cannot write " + path);
  }
  return true;
}

bool ArchiveWriter::Begin(const std::string& name, std::int64_t size) {
  if (!error_.empty()) return false;
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name.c_str());
  // The tar header precedes the data and carries the size, so it must be known before the first
  // byte is written.
  archive_entry_set_size(entry, size);
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_mtime(entry, std::time(nullptr), 0);
  const int code = archive_write_header(archive_, entry);
  archive_entry_free(entry);
  return code == ARCHIVE_OK || Fail("cannot add " + name);
}

bool ArchiveWriter::Write(const void* data, std::size_t size) {
  if (!error_.empty()) return false;
  // Bytes beyond the size given to Begin are not taken, so the count comes back short and the call
  // fails.
  return archive_write_data(archive_, data, size) == static_cast<la_ssize_t>(size) || Fail("cannot write");
}

bool ArchiveWriter::Add(const std::string& name, std::string_view bytes) {
  return Begin(name, static_cast<std::int64_t>(bytes.size())) && Write(bytes.data(), bytes.size());
}

bool ArchiveWriter::Close() {
  if (!error_.empty()) return false;
  if (archive_write_close(archive_) != ARCHIVE_OK) return Fail("cannot finish the archive");
  archive_write_free(archive_);
  // Keeps the destructor from freeing it twice, and makes Fail take the reason from errno for the
  // two steps below.
  archive_ = nullptr;
  // The end of the compressed stream reaches the file only in archive_write_close, so the sync has
  // to follow it.
  if (fsync(fd_) != 0) return Fail("cannot commit the archive");
  const int code = close(fd_);
  // Reset even when close failed, so that the destructor does not close the number again.
  fd_ = -1;
  return code == 0 || Fail("cannot commit the archive");
}

bool ReadArchive(const std::string& path,
                 const std::function<bool(const std::string& name, std::int64_t size)>& begin,
                 const std::function<bool(const void* data, std::size_t size)>& data, std::string& error) {
  struct archive* reader = archive_read_new();
  archive_read_support_filter_gzip(reader);
  archive_read_support_format_tar(reader);
  bool ok = true;
  if (archive_read_open_filename(reader, path.c_str(), 1 << 16) != ARCHIVE_OK) {
    error = "cannot read " + path + ": " + ReasonOf(reader);
    ok = false;
  }
  archive_entry* entry = nullptr;
  while (ok) {
    const int code = archive_read_next_header(reader, &entry);
    if (code == ARCHIVE_EOF) break;
    if (code != ARCHIVE_OK) {
      error = "the archive is damaged: " + ReasonOf(reader);
      ok = false;
      break;
    }
    // Directories and symbolic links end the reading before begin hears of them.
    if (archive_entry_filetype(entry) != AE_IFREG) {
      error = std::string("the archive holds something that is not a file: ") + archive_entry_pathname(entry);
      ok = false;
      break;
    }
    if (!begin(archive_entry_pathname(entry), archive_entry_size(entry))) {
      ok = false;
      break;
    }
    char buffer[1 << 16];
    for (;;) {
      // An entry of 150000 bytes arrives as 65536, 65536 and 18928; an empty one gives 0 at once,
      // so data is not called for it.
      const la_ssize_t n = archive_read_data(reader, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        error = "the archive is damaged: " + ReasonOf(reader);
        ok = false;
        break;
      }
      if (!data(buffer, static_cast<std::size_t>(n))) {
        ok = false;
        break;
      }
    }
  }
  archive_read_free(reader);
  return ok;
}

}  // namespace tools
