// The key operations that read an index: FindKey, SearchKey, NextKey, PrevKey.
#include <cstring>

#include "keyed/FatalReport.h"
#include "keyed/IndexPages.h"
#include "keyed/Keyed.h"
#include "keyed/KitState.h"
#include "keyed/TreeWalk.h"

namespace keyed {

using detail::Operation;

namespace {

// Puts the cursor on the first entry whose key is not less than the probe's
// (with duplicates the one with the lowest record); false, cursor reset,
// when there is none.
bool PositionAtLowerBound(IndexFile& index, const detail::Probe& probe) {
  detail::ResetCursor(index);
  if (index.Root == 0) return false;
  std::int32_t page = index.Root;
  const int height = detail::TreeHeight(index);
  for (int depth = 1;; ++depth) {
    const detail::PageView p = detail::PageAtDepth(index, page, depth, height);
    const int position = detail::LowerBound(*p, probe);
    if (p->IsLeaf()) {
      if (position < p->ItemCount) {
        detail::PushStep(index, page, position + 1);
        return true;
      }
      // Everything here is smaller: the answer is the successor of the
      // page's last entry, up the path.
      detail::PushStep(index, page, p->ItemCount);
      return detail::StepNext(index);
    }
    const std::int32_t child = p->Child(position);
    detail::PushStep(index, page, position);
    page = child;
  }
}

void Search(IndexFile& index, std::int32_t& recordNumber, std::string& key) {
  detail::CutKey(index, key);
  const detail::Probe probe = detail::MakeProbe(key, 0, false);
  StatusOk = PositionAtLowerBound(index, probe);
  if (StatusOk) detail::Deliver(index, recordNumber, key);
}

}  // namespace

void SearchKey(IndexFile& index, std::int32_t& recordNumber, std::string& key) {
  Operation op("SearchKey");
  detail::RequireOpen(index.File);
  Search(index, recordNumber, key);
}

void FindKey(IndexFile& index, std::int32_t& recordNumber, std::string& key) {
  Operation op("FindKey");
  detail::RequireOpen(index.File);
  detail::CutKey(index, key);
  if (index.Duplicates) {
    const detail::Probe wanted = detail::MakeProbe(key, 0, false);
    Search(index, recordNumber, key);
    StatusOk = StatusOk && key.size() == static_cast<std::size_t>(wanted.Length) &&
               std::memcmp(key.data(), wanted.Key, key.size()) == 0;
    return;
  }
  const detail::Probe probe = detail::MakeProbe(key, 0, false);
  detail::ResetCursor(index);
  StatusOk = false;
  if (index.Root == 0) return;
  std::int32_t page = index.Root;
  const int height = detail::TreeHeight(index);
  for (int depth = 1;; ++depth) {
    const detail::PageView p = detail::PageAtDepth(index, page, depth, height);
    const int position = detail::LowerBound(*p, probe);
    if (position < p->ItemCount && detail::SameKey(probe, *p, position)) {
      recordNumber = p->DataRecord(position);
      detail::PushStep(index, page, position + 1);
      StatusOk = true;
      return;
    }
    if (p->IsLeaf()) {
      // Not there: the cursor goes to the greatest smaller entry.
      if (position > 0) {
        detail::PushStep(index, page, position);
      } else {
        detail::PushStep(index, page, 1);
        detail::StepPrev(index);
      }
      return;
    }
    const std::int32_t child = p->Child(position);
    detail::PushStep(index, page, position);
    page = child;
  }
}

namespace {

// NextKey's full step, kept out of NextKey: the operation's bookkeeping,
// inlined there, would make every quick step of a scan save and restore
// the registers it needs (a scan ran some 5% slower).
[[gnu::noinline]] void FullStepNext(IndexFile& index, std::int32_t& recordNumber, std::string& key) {
  Operation op("NextKey");
  detail::RequireOpen(index.File);
  StatusOk = detail::StepNext(index);
  if (StatusOk) detail::Deliver(index, recordNumber, key);
}

}  // namespace

void NextKey(IndexFile& index, std::int32_t& recordNumber, std::string& key) {
  // Most steps of a scan: nothing read, nothing that can fail or report.
  if (index.File.Os != nullptr && detail::StepNextInLeaf(index, recordNumber, key)) {
    StatusOk = true;
    return;
  }
  FullStepNext(index, recordNumber, key);
}

void PrevKey(IndexFile& index, std::int32_t& recordNumber, std::string& key) {
  Operation op("PrevKey");
  detail::RequireOpen(index.File);
  StatusOk = detail::StepPrev(index);
  if (StatusOk) detail::Deliver(index, recordNumber, key);
}

}  // namespace keyed
