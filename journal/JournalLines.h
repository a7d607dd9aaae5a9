// A journal file read whole, split into its lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace journal {

struct JournalLines {
  std::string Bytes;
  std::vector<std::string_view> Lines;  // without their line ends, into Bytes
  bool TornEnd = false;                 // the last line has no line end (a torn write)
  std::uint64_t WholeSize = 0;          // bytes up to the end of the last whole line
};

// Reads the file `name`: 0, or the file service's code.
int ReadJournal(const std::string& name, JournalLines& out);

// Splits `bytes` as ReadJournal does.
void SplitLines(JournalLines& journal);

}  // namespace journal
