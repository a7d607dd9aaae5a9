#include "journal/Appender.h"

#include <algorithm>
#include <vector>

namespace journal {

namespace {

// How far back from the end the last line is looked for: far more than
// any entry (a record's fields are a few hundred characters).
constexpr std::uint64_t kTailWindow = 64 * 1024;

}  // namespace

Appender::~Appender() { Close(); }

int Appender::Open(const std::string& name) {
  Close();
  lastSeq_ = 0;
  lastHash_ = kNoHash;
  DropStaged();
  std::string actual;
  if (int code = platform::Files().Resolve(name, &actual); code != 0) return code;
  std::unique_ptr<platform::File> file;
  if (int code = platform::Files().Open(actual, platform::OpenMode::kReadWrite, &file); code != 0) return code;
  std::uint64_t size = 0;
  if (int code = file->Size(&size); code != 0) return code;
  const std::uint64_t from = size > kTailWindow ? size - kTailWindow : 0;
  std::vector<char> tail(static_cast<std::size_t>(size - from));
  std::size_t got = 0;
  if (!tail.empty()) {
    if (int code = file->ReadAt(from, tail.data(), tail.size(), &got); code != 0) return code;
    tail.resize(got);
  }
  // The end of the last whole line; anything after it is a torn write.
  std::size_t end = tail.size();
  while (end > 0 && tail[end - 1] != '\n') --end;
  if (from + end != size) {
    if (int code = file->Truncate(from + end); code != 0) return code;
    size = from + end;
  }
  if (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && tail[start - 1] != '\n') --start;
    const std::string_view last(tail.data() + start, end - 1 - start);
    Entry entry;
    std::string error;
    if (DecodeLine(last, entry, error)) {
      lastSeq_ = entry.Seq;
      lastHash_ = entry.Hash;
    } else {
      // Not this system's line: go on from it, so that verify names it.
      lastSeq_ = 0;
      lastHash_ = HashOfLine(last);
    }
  }
  name_ = actual;
  file_ = std::move(file);
  size_ = size;
  writer_ = CurrentWriter();
  return 0;
}

void Appender::Stamp(Entry& entry) {
  entry.Seq = ++lastSeq_;
  entry.Time = UtcNow();
  entry.User = writer_.User;
  entry.Host = writer_.Host;
  entry.Program = writer_.Program;
  entry.Pid = writer_.Pid;
  entry.Prev = lastHash_;
}

int Appender::Write(const std::string& lines) {
  std::size_t written = 0;
  const int code = file_->WriteAt(size_, lines.data(), lines.size(), &written);
  if (code != 0) {
    // A full disk may have taken part of it: no half line stays behind.
    file_->Truncate(size_);
    return code;
  }
  size_ += lines.size();
  unsynced_ = true;
  return 0;
}

int Appender::Append(Entry& entry) {
  const std::int64_t seq = lastSeq_;
  const std::string hash = lastHash_;
  Stamp(entry);
  std::string line = EncodeLine(entry);
  line += '\n';
  if (int code = Write(line); code != 0) {
    lastSeq_ = seq;
    lastHash_ = hash;
    return code;
  }
  lastHash_ = entry.Hash;
  return 0;
}

int Appender::AppendAll(std::vector<Entry>& entries) {
  for (Entry& entry : entries) Stage(entry);
  return WriteStaged();
}

void Appender::Stage(Entry& entry) {
  if (staged_.empty()) {
    stagedFromSeq_ = lastSeq_;
    stagedFromHash_ = lastHash_;
  }
  Stamp(entry);
  AppendLine(entry, staged_);
  staged_ += '\n';
  lastHash_ = entry.Hash;
}

int Appender::WriteStaged() {
  if (staged_.empty()) return 0;
  const int code = Write(staged_);
  if (code != 0) {
    DropStaged();
    return code;
  }
  staged_.clear();
  staged_.shrink_to_fit();
  return 0;
}

void Appender::DropStaged() {
  if (staged_.empty()) return;
  lastSeq_ = stagedFromSeq_;
  lastHash_ = stagedFromHash_;
  staged_.clear();
  staged_.shrink_to_fit();
}

int Appender::Sync() {
  if (file_ == nullptr || !unsynced_) return 0;
  if (int code = file_->Sync(); code != 0) return code;
  unsynced_ = false;
  return 0;
}

void Appender::Close() {
  if (file_ == nullptr) return;
  Sync();
  file_->Close();
  file_.reset();
}

}  // namespace journal
