// The body of one streamed answer between its maker and its connection:
// the maker appends pieces to an unlinked temporary file and never waits
// for the client; the connection sends what is there and, when it has
// caught up, waits without a thread until the maker writes more. A slow
// client so costs disk, never a thread or memory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace serve {

class Spool {
 public:
  // Null when no temporary file can be made.
  static std::shared_ptr<Spool> Make();
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // The maker's side. Write is false once the reader left (Abandon).
  bool Write(std::string_view piece);
  void Finish(bool whole);

  // The connection's side. What Read gives: bytes, the end, a cut-short
  // end, or nothing yet (after `park` has been called, under the spool's
  // lock so that no wake-up is lost; `park` false means: do not wait).
  static constexpr ssize_t kEnd = -1;
  static constexpr ssize_t kCut = -2;
  ssize_t Read(std::uint64_t at, char* buffer, std::size_t most, const std::function<bool()>& park);
  // Called once, outside the lock, when the maker wrote more (or finished)
  // after Read parked.
  void OnMore(std::function<void()> wake);
  // The connection is gone: the maker stops at its next Write.
  void Abandon();

 private:
  explicit Spool(int fd) : fd_(fd) {}

  const int fd_;
  std::mutex mutex_;
  std::uint64_t written_ = 0;
  bool finished_ = false;
  bool whole_ = false;
  bool abandoned_ = false;
  bool parked_ = false;
  std::function<void()> wake_;
};

}  // namespace serve
