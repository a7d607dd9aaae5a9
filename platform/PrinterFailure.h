// Why the printer failed, in words beside its code: the codes a printer
// write can fail with, the cause each stands for, and the one-line message
// the programs show for it.
//
//   CODE  CAUSE
//      5  no permission to write LPT1 (or LPT1 is refused: a link or file kind
//         that is not allowed, a directory)
//    101  the disk is full
//    152  no program reads the printer pipe (none there, or it went away)
//    160  the printer took nothing for the whole timeout
//    162  the print command failed (its exit status or first line of stderr)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

namespace printer_code {
constexpr int kNoReader = 152;
constexpr int kWriteFault = 160;
constexpr int kCommandFailed = 162;
}  // namespace printer_code

// The cause of a failure with `code` when nothing more precise is known.
std::string PrinterCauseFor(int code);

// "Printer error <code>: <cause>", cut to at most `width` characters.
std::string PrinterErrorMessage(int code, std::string_view cause, std::size_t width);

}  // namespace platform
