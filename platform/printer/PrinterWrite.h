// Writing to a printer descriptor without ever hanging, and the printer's
// no-progress timeout.
#pragma once

#include <string>
#include <string_view>

namespace platform::printer {

// How long a printer may take nothing before the write gives up: 30 s, or the
// seconds given in the environment variable QEL_PRINTER_TIMEOUT (a positive
// number, fractions allowed).
int PrinterTimeoutMs();
constexpr const char* kPrinterTimeoutVariable = "QEL_PRINTER_TIMEOUT";
constexpr int kDefaultPrinterTimeoutMs = 30000;

// "30 s", "0.3 s": a timeout as the printer messages give it.
std::string TimeoutText(int timeoutMs);

// "the printer took nothing for 30 s" for the timeout in use.
std::string TookNothingCause(const char* who, int timeoutMs);

// Writes all of `bytes` to the non-blocking `fd`, waiting for room as long as
// something is taken at least once every timeoutMs. While it waits, what
// arrives on `drainFd` (if not -1) is appended to *drained, so that a print
// command never blocks on its own error output. Returns 0, the errno of the
// failed write, ETIMEDOUT, or EINTR as soon as a termination signal is
// pending (platform/Signals.h) while nothing is taken. From the first call on SIGPIPE is ignored, so
// that a reader going away is the error EPIPE, not the program's end.
int WriteWithin(int fd, std::string_view bytes, int timeoutMs, int drainFd = -1,
                std::string* drained = nullptr);

// Waits until the reader of the pipe `fd` has taken every byte written to it,
// as long as it takes something at least once every timeoutMs; drainFd as for
// WriteWithin. A pipe's buffer holds what the reader has not read yet, and a
// reader that ends leaves it there unread, so a job counts as printed only
// once the buffer is empty. Returns 0, EPIPE when the reader went away with
// bytes left, ETIMEDOUT, or EINTR once a termination signal is pending.
int WaitUntilTaken(int fd, int timeoutMs, int drainFd = -1, std::string* drained = nullptr);

// Reads what is there on the non-blocking `fd` into *out; false at its end.
bool DrainInto(int fd, std::string* out);

}  // namespace platform::printer
