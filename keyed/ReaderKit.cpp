#include "keyed/ReaderKit.h"

#include "keyed/HandleRegistry.h"
#include "keyed/Keyed.h"
#include "keyed/KitState.h"

namespace keyed {

namespace detail {

KitInUse::KitInUse(Kit* kit) : kit_(kit), previous_(tCurrentKit), previousStatusOk_(StatusOk) {
  if (previous_ != nullptr) previous_->StatusOk = StatusOk;
  tCurrentKit = kit;
  // The default state's StatusOk is the thread's own: entering it from a
  // reader state leaves it as it is.
  if (kit != nullptr) StatusOk = kit->StatusOk;
}

KitInUse::~KitInUse() {
  if (kit_ != nullptr) kit_->StatusOk = StatusOk;
  tCurrentKit = previous_;
  StatusOk = previous_ != nullptr ? previous_->StatusOk : previousStatusOk_;
}

}  // namespace detail

ReaderKit::ReaderKit(const FatalReporting& reporting) : kit_(std::make_unique<detail::Kit>()) {
  detail::KitInUse mine(kit_.get());
  kit_->Restart(reporting);
  kit_->ReadOnly = true;
  StatusOk = true;
  if (!kit_->Pages.ReserveFixed(kReaderPageSlots)) RaiseFatal(1005, "", 0);
}

ReaderKit::~ReaderKit() {
  detail::KitInUse mine(kit_.get());
  detail::WriteBackAllExcept(0, "");
}

UseReaderKit::UseReaderKit(ReaderKit& kit) : inUse_(std::make_unique<detail::KitInUse>(kit.kit_.get())) {}

UseReaderKit::~UseReaderKit() = default;

}  // namespace keyed
