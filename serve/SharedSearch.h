// The searches of qel serve. Each database is searched in an image of its
// searchable text (tools/SearchImage.h) that is read again when its data
// file changed (FileStamp.h). One thread sweeps the images, piece by
// piece, for every needle asked, round and round: a search asked while a
// sweep is under way joins it at the piece it is at, holding no thread,
// and is done when the sweep has come round to that piece again; a needle
// already being swept for is shared. So a search waits one sweep, never
// the end of another first, and many clients searching at once cost about
// what one costs, however few the cores.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "serve/FileStamp.h"
#include "tools/SearchImage.h"

namespace serve {

class SharedSearch {
 public:
  struct Found {
    std::shared_ptr<const tools::SearchImage> Image;
    std::vector<tools::SearchImage::Hit> Hits;  // data-file order
  };
  // Runs a sweep on a thread of the caller's (a worker pool's).
  using Launch = std::function<void(std::function<void()> sweep)>;
  // The records holding the needle, for each database of
  // tools::Databases() in that order; or what reading an image threw (a
  // keyed-file error), `found` then empty.
  using Done = std::function<void(const std::vector<Found>& found, std::exception_ptr failure)>;

  explicit SharedSearch(Launch launch) : launch_(std::move(launch)) {}

  // Adds `needle` (code page 437) to the sweep and returns at once; `done`
  // is called on the sweeping thread, with the files as they were when Ask
  // was called or later.
  void Ask(const std::string& needle, Done done);

 private:
  struct Asker {
    std::string Needle;  // folded
    Done Call;
  };
  struct Needle;  // one being swept for
  void SweepWhileAsked();
  // Reads again the images whose files changed; what reading threw.
  std::exception_ptr Renew();
  // True when every image is still the file's as it is now.
  bool Current() const;
  void Join(std::vector<Asker>& askers, std::vector<Needle>& swept);

  Launch launch_;
  std::mutex mutex_;
  std::vector<Asker> asked_;  // not yet joined
  bool sweeping_ = false;
  // Touched by the sweeping thread only.
  std::vector<std::shared_ptr<const tools::SearchImage>> images_;
  std::vector<FileStamp> stamps_;
};

}  // namespace serve
