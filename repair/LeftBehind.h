// What a qel command killed outright (SIGKILL, a power loss) leaves in a
// directory: its scratch directories ("qel-scratch-XXXXXX": an unpacked
// archive; ".qel-making-XXXXXX" for the instant before one is locked and
// named) and archives being written ("NAME.tar.gz.part"). A command
// holds an flock on each while it uses it, so one whose lock can be taken
// has no owner left and is removed. What a caught signal would leave is
// removed by the command itself (platform/TerminationCleanup.h).
#pragma once

#include <string>
#include <vector>

namespace repair {

inline constexpr char kScratchPrefix[] = "qel-scratch-";
inline constexpr char kScratchMakingPrefix[] = ".qel-making-";
inline constexpr char kArchivePartSuffix[] = ".tar.gz.part";

// Removes what no running process holds in `directory` ("" for the current
// one); returns the names removed.
std::vector<std::string> RemoveLeftBehind(const std::string& directory = "");

// The one line that says what was removed ("" when nothing was).
std::string DescribeLeftBehind(const std::vector<std::string>& removed);

}  // namespace repair
