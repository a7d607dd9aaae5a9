#include "serve/SharedSearch.h"

#include <algorithm>
#include <exception>

#include "tools/DataSetFiles.h"
#include "tools/Search.h"

namespace serve {

struct SharedSearch::Batch {
  std::vector<std::string> Needles;  // folded, each once
  std::vector<std::shared_ptr<const tools::SearchImage>> Images;
  std::vector<std::vector<std::vector<tools::SearchImage::Hit>>> Hits;  // [database][needle]
  std::exception_ptr Failure;
  bool Done = false;
};

std::vector<SharedSearch::Found> SharedSearch::Find(const std::string& needle) {
  std::string folded = needle;
  tools::FoldForSearch(folded);
  std::unique_lock<std::mutex> hold(mutex_);
  if (!pending_) pending_ = std::make_shared<Batch>();
  const std::shared_ptr<Batch> batch = pending_;
  const auto at = std::find(batch->Needles.begin(), batch->Needles.end(), folded);
  const std::size_t index = static_cast<std::size_t>(at - batch->Needles.begin());
  if (at == batch->Needles.end()) batch->Needles.push_back(folded);
  // A batch not done and not being swept is still the pending one: the
  // first of its askers to find no sweep under way sweeps it.
  while (!batch->Done) {
    if (sweeping_) {
      swept_.wait(hold);
      continue;
    }
    sweeping_ = true;
    pending_ = nullptr;
    hold.unlock();
    try {
      Sweep(*batch);
    } catch (...) {
      batch->Failure = std::current_exception();
    }
    hold.lock();
    sweeping_ = false;
    batch->Done = true;
    swept_.notify_all();
  }
  if (batch->Failure) std::rethrow_exception(batch->Failure);
  std::vector<Found> found;
  for (std::size_t db = 0; db < batch->Images.size(); ++db) {
    found.push_back({batch->Images[db], batch->Hits[db][index]});
  }
  return found;
}

void SharedSearch::Sweep(Batch& batch) {
  const std::vector<const records::DatabaseLayout*> databases = tools::Databases();
  images_.resize(databases.size());
  stamps_.resize(databases.size());
  for (std::size_t db = 0; db < databases.size(); ++db) {
    // Taken before the reading: a change during it leaves the next stamp
    // different.
    const FileStamp now = FileStamp::Of(databases[db]->DataFileName);
    if (!images_[db] || now != stamps_[db] || !stamps_[db].Settled()) {
      images_[db] = nullptr;  // the old image's memory back before the new one is read
      images_[db] = std::make_shared<const tools::SearchImage>(
          tools::SearchImage::Read(*databases[db], database::RecordReads::kSettled));
      stamps_[db] = now;
    }
    batch.Images.push_back(images_[db]);
    batch.Hits.emplace_back();
    images_[db]->Find(batch.Needles, batch.Hits.back());
  }
}

SharedSearch& ServerSearch() {
  static SharedSearch search;
  return search;
}

}  // namespace serve
