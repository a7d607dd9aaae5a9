// A body made as it is sent: a big report's PDF or CSV is written piece by
// piece while the client already receives the first pieces, so that no
// page waits for it to be whole and no copy of it is held in memory.
#pragma once

#include <functional>
#include <string_view>

namespace serve {

// Takes the next piece; false once nobody will read it (the client left,
// the server is stopping): the maker should stop then.
using PieceWriter = std::function<bool(std::string_view piece)>;
// Makes the whole body through `write`; false when it could not be made
// whole (the client then sees the transfer cut short, never a short body
// passed off as complete).
using BodyMaker = std::function<bool(const PieceWriter& write)>;

}  // namespace serve
