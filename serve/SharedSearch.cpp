#include "serve/SharedSearch.h"

#include <algorithm>

#include "tools/DataSetFiles.h"
#include "tools/Search.h"

namespace serve {

struct SharedSearch::Needle {
  std::string Text;  // folded
  std::vector<Done> Askers;
  std::size_t PiecesLeft = 0;
  // [database]: the hits so far, in the order the pieces were swept.
  std::vector<std::vector<tools::SearchImage::Hit>> Hits;
};

void SharedSearch::Ask(const std::string& needle, Done done) {
  std::string folded = needle;
  tools::FoldForSearch(folded);
  bool start = false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    asked_.push_back({std::move(folded), std::move(done)});
    start = !sweeping_;
    sweeping_ = true;
  }
  if (start) launch_([this] { SweepWhileAsked(); });
}

std::exception_ptr SharedSearch::Renew() {
  const auto databases = tools::Databases();
  images_.resize(databases.size());
  stamps_.resize(databases.size());
  try {
    for (std::size_t db = 0; db < databases.size(); ++db) {
      // Taken before the reading: a change during it leaves the next stamp
      // different.
      const FileStamp now = FileStamp::Of(databases[db]->DataFileName);
      if (images_[db] && now == stamps_[db] && stamps_[db].Settled()) continue;
      images_[db] = nullptr;  // the old image's memory back before the new one is read
      images_[db] = std::make_shared<const tools::SearchImage>(
          tools::SearchImage::Read(*databases[db], database::RecordReads::kSettled));
      stamps_[db] = now;
    }
  } catch (...) {
    images_.clear();
    stamps_.clear();
    return std::current_exception();
  }
  return nullptr;
}

bool SharedSearch::Current() const {
  const auto databases = tools::Databases();
  for (std::size_t db = 0; db < databases.size(); ++db) {
    if (!stamps_[db].Settled() || FileStamp::Of(databases[db]->DataFileName) != stamps_[db]) return false;
  }
  return true;
}

// A needle already swept for takes the new asker (its hits are of the same
// images, which are still the files'); another starts at the next piece
// and goes once round.
void SharedSearch::Join(std::vector<Asker>& askers, std::vector<Needle>& swept) {
  std::size_t pieces = 0;
  for (const auto& image : images_) pieces += image->PieceCount();
  for (Asker& asker : askers) {
    auto same = std::find_if(swept.begin(), swept.end(), [&](const Needle& n) { return n.Text == asker.Needle; });
    if (same == swept.end()) {
      swept.push_back({std::move(asker.Needle), {}, pieces, std::vector<std::vector<tools::SearchImage::Hit>>(images_.size())});
      same = swept.end() - 1;
    }
    same->Askers.push_back(std::move(asker.Call));
  }
  askers.clear();
}

// The images are swept as one ring of pieces, database after database. New
// askers join at the next piece while the images are current; once a file
// has changed they wait until the needles under way are done, and the
// images are read again before their sweep.
void SharedSearch::SweepWhileAsked() {
  std::vector<Needle> swept;
  std::size_t at = 0;  // the next piece of the ring
  bool stale = false;  // a file changed under the needles being swept for
  std::vector<Asker> joining;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (swept.empty() && asked_.empty()) {
        sweeping_ = false;
        return;
      }
      if (swept.empty() || !stale) joining.swap(asked_);
    }
    if (!joining.empty()) {
      if (swept.empty()) {
        stale = false;
        if (std::exception_ptr failure = Renew()) {
          for (Asker& asker : joining) asker.Call({}, failure);
          joining.clear();
          continue;
        }
        at = 0;  // the ring may be another
        Join(joining, swept);
      } else if (Current()) {
        Join(joining, swept);
      } else {
        stale = true;
        std::lock_guard<std::mutex> hold(mutex_);
        asked_.insert(asked_.begin(), std::make_move_iterator(joining.begin()), std::make_move_iterator(joining.end()));
        joining.clear();
      }
    }
    // Where piece `at` is: which image, which of its pieces.
    std::size_t db = 0, piece = at, pieces = 0;
    for (const auto& image : images_) pieces += image->PieceCount();
    if (pieces > 0) {
      while (piece >= images_[db]->PieceCount()) piece -= images_[db]->PieceCount(), ++db;
      std::vector<std::string> needles;
      std::vector<std::vector<tools::SearchImage::Hit>> hits;
      for (Needle& needle : swept) needles.push_back(needle.Text);
      hits.assign(needles.size(), {});
      images_[db]->FindInPiece(piece, needles, hits);
      for (std::size_t n = 0; n < swept.size(); ++n) {
        auto& into = swept[n].Hits[db];
        into.insert(into.end(), hits[n].begin(), hits[n].end());
        --swept[n].PiecesLeft;
      }
      at = (at + 1) % pieces;
    } else {
      for (Needle& needle : swept) needle.PiecesLeft = 0;
    }
    // The needles that have gone once round: their hits in data-file order.
    for (auto it = swept.begin(); it != swept.end();) {
      if (it->PiecesLeft != 0) {
        ++it;
        continue;
      }
      std::vector<Found> found;
      for (std::size_t d = 0; d < images_.size(); ++d) {
        auto& hits = it->Hits[d];
        std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.Record < b.Record; });
        found.push_back({images_[d], std::move(hits)});
      }
      for (const Done& done : it->Askers) done(found, nullptr);
      it = swept.erase(it);
    }
  }
}

}  // namespace serve
