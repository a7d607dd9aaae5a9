// What tells that a data file changed since it was read: which file it is
// (a file put in its place is another), its size, its modification time
// and the kit's header (free chain, record count). A rewrite in place
// changes the time only, and the time moves in steps (the kernel's clock
// tick, at most 10 ms; whole seconds, or two, on some file systems): a write
// in the same step as the reading would leave it as it was, so a stamp
// taken within a step of the file's time is not trusted (Settled()).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>

#include "keyed/KeyedFormat.h"

namespace serve {

// The steps assumed: a time with a fraction of a second moves with the
// clock tick; one without may come from a file system of whole seconds.
constexpr std::int64_t kTickStepNanoseconds = 100'000'000;
constexpr std::int64_t kSecondsStepNanoseconds = 2'000'000'000;

class FileStamp {
 public:
  // The stamp of `path` now (Present() false when it cannot be opened).
  static FileStamp Of(const std::string& path);

  bool Present() const { return present_; }
  // True when no change after this stamp can leave the file's stamp as it is.
  bool Settled() const { return settled_; }
  bool operator==(const FileStamp& other) const;
  bool operator!=(const FileStamp& other) const { return !(*this == other); }

 private:
  bool present_ = false;
  bool settled_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t size_ = 0;
  std::int64_t modified_ = 0;  // nanoseconds since the epoch
  std::array<unsigned char, keyed::format::kHeaderBytes> header_{};
};

}  // namespace serve
