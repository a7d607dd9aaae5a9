// Printed pages as plain text: each line as UTF-8 without its trailing
// blanks, the empty lines at the foot of a page left out, pages separated
// by a form feed.
#pragma once

#include <cstdio>

#include "print/PrinterStream.h"

namespace print {

class TextPages final : public PageSink {
 public:
  explicit TextPages(std::FILE* out) : out_(out) {}
  void Page(const PrintedPage& page) override;

 private:
  std::FILE* out_;
  bool first_ = true;
};

}  // namespace print
