// A writer that changes a database through the keyed-file kit exactly as the
// entry programs do (start-up recovery, open or create the four files, add,
// update and delete records with their index changes, a flush after every
// fifth change, close, clean finish), driven by a seeded random choice of
// operations. Each operation is announced before it starts and confirmed
// after it completed, so that whoever kills or cuts the power of the writer
// knows which changes it may rely on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "records/DatabaseLayout.h"

namespace safety {

struct WorkloadOptions {
  const records::DatabaseLayout* Layout = nullptr;
  unsigned Seed = 1;
  int Operations = 40;
  std::string CodePrefix = "K";  // new codes are <prefix><n>, unique per run
};

// Progress lines, one per event:
//   "B A <code> <dept> <asdp>"   an add is about to start
//   "B U <old code> <code> <dept> <asdp>"   an update
//   "B D <code>"                  a delete
//   "E"                           the announced operation completed
//   "M"                           start-up found the marker of an unclean end
//   "R"                           start-up done (recovery included)
//   "Q"                           the four files closed, the marker removed
using ProgressSink = std::function<void(const std::string&)>;

// Runs the writer in the current directory. Returns 0, or 2 when start-up
// recovery refused the database (the message goes to the sink as "X ...").
int RunWorkload(const WorkloadOptions& options, const ProgressSink& progress);

}  // namespace safety
