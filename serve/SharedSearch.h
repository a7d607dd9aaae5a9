// The searches of qel serve. Each database is searched in an image of its
// searchable text (tools/SearchImage.h) that is read again when its data
// file changed (FileStamp.h). Searches asked while a sweep is under way
// wait, holding no thread, and then share the next one: one sweep of the
// images finds every needle of its batch (the same needle once), so that
// many clients searching at once cost about what one costs, however few
// the cores.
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

  // Adds `needle` (code page 437) to the next sweep and returns at once;
  // `done` is called on the sweeping thread, with the files as they were
  // when Ask was called or later.
  void Ask(const std::string& needle, Done done);

 private:
  struct Batch;
  void SweepWhileAsked();
  void Sweep(Batch& batch);

  Launch launch_;
  std::mutex mutex_;
  std::shared_ptr<Batch> pending_;  // gathering needles for the next sweep
  bool sweeping_ = false;
  // Touched by the sweeping thread only.
  std::vector<std::shared_ptr<const tools::SearchImage>> images_;
  std::vector<FileStamp> stamps_;
};

}  // namespace serve
