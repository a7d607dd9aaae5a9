#include "serve/SharedSearch.h"

#include <algorithm>

#include "tools/DataSetFiles.h"
#include "tools/Search.h"

namespace serve {

struct SharedSearch::Batch {
  std::vector<std::string> Needles;  // folded, each once
  std::vector<std::pair<std::size_t, Done>> Askers;  // the needle each asked for
  std::vector<std::vector<SharedSearch::Found>> Hits;  // [needle][database]
};

void SharedSearch::Ask(const std::string& needle, Done done) {
  std::string folded = needle;
  tools::FoldForSearch(folded);
  bool start = false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!pending_) pending_ = std::make_shared<Batch>();
    Batch& batch = *pending_;
    const auto index = static_cast<std::size_t>(
        std::find(batch.Needles.begin(), batch.Needles.end(), folded) - batch.Needles.begin());
    if (index == batch.Needles.size()) batch.Needles.push_back(folded);
    batch.Askers.emplace_back(index, std::move(done));
    start = !sweeping_;
    sweeping_ = true;
  }
  if (start) launch_([this] { SweepWhileAsked(); });
}

// One thread sweeps at a time; what is asked meanwhile waits for the next
// sweep, which the same thread makes when this one is done.
void SharedSearch::SweepWhileAsked() {
  for (;;) {
    std::shared_ptr<Batch> batch;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (!pending_) {
        sweeping_ = false;
        return;
      }
      batch = std::move(pending_);
      pending_ = nullptr;
    }
    std::exception_ptr failure;
    try {
      Sweep(*batch);
    } catch (...) {
      failure = std::current_exception();
      batch->Hits.assign(batch->Needles.size(), {});
    }
    for (auto& [needle, done] : batch->Askers) done(batch->Hits[needle], failure);
  }
}

void SharedSearch::Sweep(Batch& batch) {
  const auto databases = tools::Databases();
  images_.resize(databases.size());
  stamps_.resize(databases.size());
  batch.Hits.assign(batch.Needles.size(), {});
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
    std::vector<std::vector<tools::SearchImage::Hit>> hits;
    images_[db]->Find(batch.Needles, hits);
    for (std::size_t n = 0; n < batch.Needles.size(); ++n) batch.Hits[n].push_back({images_[db], std::move(hits[n])});
  }
}

}  // namespace serve
