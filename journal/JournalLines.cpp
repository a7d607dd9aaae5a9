/*
 * Reads a journal into one buffer and cuts it into lines that are views of that buffer, so the
 * bytes must stay unchanged while the lines are in use.
 */
#include "journal/JournalLines.h"

#include <memory>

#include "platform/Files.h"

namespace journal {

void SplitLines(JournalLines& journal) {
  journal.Lines.clear();
  const std::string_view bytes = journal.Bytes;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    // The torn piece is not added to Lines: "a\nbc" gives the one line "a", a WholeSize of 2 and
    // TornEnd set.
    if (end == std::string_view::npos) {
      journal.TornEnd = true;
      break;
    }
    journal.Lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
    journal.WholeSize = start;
  }
}

int ReadJournal(const std::string& name, JournalLines& out) {
  out = JournalLines{};
  std::unique_ptr<platform::File> file;
  if (int code = platform::Files().Open(name, platform::OpenMode::kReadOnly, &file); code != 0) return code;
  std::uint64_t size = 0;
  int code = file->Size(&size);
  if (code == 0) {
    out.Bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (size != 0) code = file->ReadAt(0, out.Bytes.data(), out.Bytes.size(), &got);
    out.Bytes.resize(got);
  }
  file->Close();
  if (code == 0) SplitLines(out);
  return code;
}

}  // namespace journal
