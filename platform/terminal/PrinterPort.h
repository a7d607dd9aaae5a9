// The printer "LPT1" of the current directory: a plain file (created when
// absent, appended to), a named pipe, or a symlink to a device. Opened once;
// every byte is passed on unchanged.
//
// Opening never blocks: a named pipe is opened for reading and writing (so a
// missing reader does not hold up the open), a device without delay. Writing
// never hangs: when the other side takes nothing for the whole timeout, the
// write gives up with "device write fault".
#pragma once

#include <string>
#include <string_view>

namespace platform::terminal {

constexpr int kDeviceWriteFault = 160;

class PrinterPort {
 public:
  static constexpr int kDefaultTimeoutMs = 30000;

  PrinterPort() = default;
  ~PrinterPort();
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  // Opens the printer at `path`. A failure is remembered: every later Write
  // returns its DOS-style code. Returns that code (0 when open).
  int Open(const std::string& path, int timeoutMs = kDefaultTimeoutMs);
  void Close();

  // Writes all bytes; 0, or 160 when no byte could be written for the whole
  // timeout, 101 on a full disk, else the DOS code of the error.
  int Write(std::string_view bytes);

 private:
  int fd_ = -1;
  int openError_ = 0;
  int timeoutMs_ = kDefaultTimeoutMs;
};

}  // namespace platform::terminal
