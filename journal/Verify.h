// The whole journal checked: every line an entry, every hash its line's,
// every prev the hash of the line before, the numbers one after another.
// Entries dropped by a prune are vouched for by the prune's own entry,
// which names the number and the prev of the first entry it kept.
#pragma once

#include <cstdint>
#include <string>

#include "journal/JournalLines.h"

namespace journal {

struct Verified {
  bool Ok = true;
  std::int64_t Entries = 0;
  std::size_t BadLine = 0;  // 1-based, when not Ok
  std::int64_t BadSeq = 0;  // the entry number the bad line says it has, 0 when it cannot be read
  std::string Reason;
};

Verified Verify(const JournalLines& journal);

}  // namespace journal
