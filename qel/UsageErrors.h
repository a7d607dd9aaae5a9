// What qel says about a command line it cannot run, in the words of the
// other programs: "qel: ..." (or "qel import: ..."), then "Try 'qel
// --help' for more information.", the word that was wrong named, and for
// an unknown subcommand the nearest one suggested.
#pragma once

#include <string>
#include <vector>

namespace qel {

// The first word of `args` (the arguments after "qel") that is neither a
// known top-level option (with its value) nor a subcommand in `names`, as
// the message to give; "" when there is none.
std::string UnknownWordMessage(const std::vector<std::string>& args, const std::vector<std::string>& names);

// The message for a command line CLI11 refused with `what`, for the
// subcommand `subcommand` ("" for qel itself): prefixed and ended by the
// "Try" line.
std::string UsageMessage(const std::string& subcommand, const std::string& what);

}  // namespace qel
