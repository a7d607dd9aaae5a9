// The page rule shared by the six listings: the header block before the
// pass, again directly below after every 59 counted records (no form feed),
// and one form feed after the pass.
#pragma once

#include <cstdint>
#include <string>

namespace printout {

class ListingPages {
 public:
  explicit ListingPages(std::string headerBlock);

  // Prints the header block and starts counting from 0.
  void Begin();
  // Counts one record; prints the header block again at the 59th.
  void Count();
  // Prints the form feed that ends the listing.
  void End();

 private:
  std::string header_;
  std::int16_t counter_ = 0;
};

constexpr int kRecordsPerHeader = 59;

}  // namespace printout
