// The searches of qel serve. Each database is searched in an image of its
// searchable text (tools/SearchImage.h) that is read again when its data
// file changed (FileStamp.h). Searches asked while a sweep is under way
// wait for it and then share the next one: one sweep of the images finds
// every needle of its batch (the same needle once), so that many clients
// searching at once cost about what one costs, however few the cores.
#pragma once

#include <condition_variable>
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
  // The records holding `needle` (code page 437), for each database of
  // tools::Databases() in that order, as the files were when the call began
  // or later. Rethrows what reading an image threw (a keyed-file error).
  std::vector<Found> Find(const std::string& needle);

 private:
  struct Batch;
  void Sweep(Batch& batch);

  std::mutex mutex_;
  std::condition_variable swept_;
  std::shared_ptr<Batch> pending_;  // gathering needles for the next sweep
  bool sweeping_ = false;
  // Touched by the sweeping thread only.
  std::vector<std::shared_ptr<const tools::SearchImage>> images_;
  std::vector<FileStamp> stamps_;
};

// The server's one.
SharedSearch& ServerSearch();

}  // namespace serve
