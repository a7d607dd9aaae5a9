#include "repair/EntrySorter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "keyed/KeyedFormat.h"
#include "platform/FileReplace.h"

namespace repair {

namespace {

namespace format = keyed::format;

constexpr std::size_t kRecordBytes = 4;

std::size_t PackedSize(std::size_t keyLength) { return 1 + keyLength + kRecordBytes; }

std::string_view KeyAt(const unsigned char* p) {
  return {reinterpret_cast<const char*>(p + 1), p[0]};
}

std::int32_t RecordAt(const unsigned char* p) { return format::DecodeFixed32(p + 1 + p[0]); }

// keyed::SortEntries order: the key as the kit compares keys, then the record.
bool PackedLess(const unsigned char* a, const unsigned char* b) {
  const int c = format::CompareKeyText(KeyAt(a), KeyAt(b));
  if (c != 0) return c < 0;
  return RecordAt(a) < RecordAt(b);
}

}  // namespace

// A sorted run in the scratch file, read back through a buffer of its own.
struct EntrySorter::Run {
  std::uint64_t begin = 0;
  std::uint64_t next = 0;  // scratch offset of the bytes not yet buffered
  std::uint64_t end = 0;
  std::vector<unsigned char> buffer;
  std::size_t at = 0;      // first byte of buffer not yet taken
  std::size_t held = 0;    // bytes of buffer that hold the run's
  const unsigned char* current = nullptr;  // the run's smallest entry left
};

EntrySorter::EntrySorter(std::string directory, std::size_t memoryBytes)
    : directory_(std::move(directory)), memoryBytes_(memoryBytes) {}

EntrySorter::~EntrySorter() {
  if (scratch_) scratch_->Close();
}

void EntrySorter::Add(const std::string& key, std::int32_t record) {
  if (finished_ || error_ != 0) return;
  const std::size_t length = std::min<std::size_t>(key.size(), 255);
  const std::size_t need = PackedSize(length) + sizeof(std::uint32_t);
  if (!offsets_.empty() && packed_.size() + offsets_.size() * sizeof(std::uint32_t) + need > memoryBytes_) {
    Spill();
    if (error_ != 0) return;
  }
  const std::size_t previous = offsets_.empty() ? 0 : offsets_.back();
  offsets_.push_back(static_cast<std::uint32_t>(packed_.size()));
  packed_.push_back(static_cast<unsigned char>(length));
  packed_.insert(packed_.end(), key.begin(), key.begin() + static_cast<std::ptrdiff_t>(length));
  unsigned char bytes[kRecordBytes];
  format::EncodeFixed32(bytes, record);
  packed_.insert(packed_.end(), bytes, bytes + kRecordBytes);
  if (runInOrder_ && offsets_.size() > 1 &&
      PackedLess(packed_.data() + offsets_.back(), packed_.data() + previous)) {
    runInOrder_ = false;
  }
  ++count_;
}

void EntrySorter::SortMemory() {
  if (runInOrder_) return;
  const unsigned char* base = packed_.data();
  std::sort(offsets_.begin(), offsets_.end(),
            [base](std::uint32_t a, std::uint32_t b) { return PackedLess(base + a, base + b); });
}

void EntrySorter::Spill() {
  if (!scratch_) {
    error_ = platform::Files().Open(directory_, platform::OpenMode::kTemporary, &scratch_);
    if (error_ != 0) return;
  }
  SortMemory();
  auto run = std::make_unique<Run>();
  run->begin = scratchEnd_;
  std::vector<unsigned char> out;
  out.reserve(kRunBufferBytes);
  for (std::uint32_t offset : offsets_) AddToRun(&out, packed_.data() + offset);
  WriteOut(&out);
  run->end = scratchEnd_;
  runs_.push_back(std::move(run));
  packed_.clear();
  offsets_.clear();
  runInOrder_ = true;
}

// Appends an entry to the run being written, writing out a full buffer.
void EntrySorter::AddToRun(std::vector<unsigned char>* out, const unsigned char* entry) {
  const std::size_t size = PackedSize(entry[0]);
  if (out->size() + size > kRunBufferBytes) WriteOut(out);
  out->insert(out->end(), entry, entry + size);
}

void EntrySorter::WriteOut(std::vector<unsigned char>* out) {
  if (error_ == 0) error_ = platform::WriteAllAt(*scratch_, scratchEnd_, out->data(), out->size());
  scratchEnd_ += out->size();
  out->clear();
}

// Moves what is left of the buffer to its front and reads what follows.
bool EntrySorter::Fill(Run& run) {
  const std::size_t left = run.held - run.at;
  std::memmove(run.buffer.data(), run.buffer.data() + run.at, left);
  run.at = 0;
  run.held = left;
  const auto want = static_cast<std::size_t>(
      std::min<std::uint64_t>(run.buffer.size() - left, run.end - run.next));
  std::size_t got = 0;
  if (want == 0) return false;
  const int code = scratch_->ReadAt(run.next, run.buffer.data() + left, want, &got);
  if (code != 0 || got != want) {
    error_ = code != 0 ? code : platform::dos::kDiskRead;
    return false;
  }
  run.next += got;
  run.held += got;
  return true;
}

// Takes the run's next entry into run.current; false at its end.
bool EntrySorter::Load(Run& run) {
  run.current = nullptr;
  auto available = [&run] { return run.held - run.at; };
  if (available() == 0 && !Fill(run)) return false;
  if (available() < PackedSize(run.buffer[run.at])) Fill(run);
  if (error_ != 0) return false;
  if (available() < PackedSize(run.buffer[run.at])) {
    error_ = platform::dos::kDiskRead;  // a run cut short
    return false;
  }
  run.current = run.buffer.data() + run.at;
  run.at += PackedSize(run.current[0]);
  return true;
}

bool EntrySorter::Less(const Run& a, const Run& b) const { return PackedLess(a.current, b.current); }

int EntrySorter::Finish() {
  if (finished_) return error_;
  finished_ = true;
  if (error_ != 0) return error_;
  if (runs_.empty()) {
    SortMemory();
    return 0;
  }
  if (!offsets_.empty()) Spill();
  std::vector<unsigned char>().swap(packed_);
  std::vector<std::uint32_t>().swap(offsets_);
  MergeIntoLongerRuns();
  if (error_ == 0) StartMerge(0, runs_.size());
  return error_;
}

// Readies runs [first, end) for merging: each with its buffer and its first
// entry, the heap over them. The other runs hold no buffer.
void EntrySorter::StartMerge(std::size_t first, std::size_t end) {
  heap_.clear();
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    Run& run = *runs_[i];
    if (i < first || i >= end) {
      std::vector<unsigned char>().swap(run.buffer);
      continue;
    }
    run.buffer.resize(kRunBufferBytes);
    run.next = run.begin;
    run.at = run.held = 0;
    if (Load(run)) heap_.push_back(&run);
    if (error_ != 0) return;
  }
  auto greater = [this](const Run* a, const Run* b) { return Less(*b, *a); };
  std::make_heap(heap_.begin(), heap_.end(), greater);
}

// The smallest entry of the runs being merged (valid until the next call),
// or nullptr when they are all taken or reading one failed.
const unsigned char* EntrySorter::TakeSmallest() {
  if (heap_.empty() || error_ != 0) return nullptr;
  auto greater = [this](const Run* a, const Run* b) { return Less(*b, *a); };
  std::pop_heap(heap_.begin(), heap_.end(), greater);
  Run& run = *heap_.back();
  // The entry stays in the buffer until the run's next Fill, which moves
  // what is after it: copy it before loading the next.
  std::memcpy(taken_, run.current, PackedSize(run.current[0]));
  if (Load(run)) {
    std::push_heap(heap_.begin(), heap_.end(), greater);
  } else {
    heap_.pop_back();
  }
  return error_ == 0 ? taken_ : nullptr;
}

// While there are more runs than one merge takes, merges them a group at a
// time into runs written after them in the scratch file.
void EntrySorter::MergeIntoLongerRuns() {
  while (runs_.size() > kMostRunsMerged && error_ == 0) {
    std::vector<std::unique_ptr<Run>> longer;
    for (std::size_t first = 0; first < runs_.size() && error_ == 0; first += kMostRunsMerged) {
      const std::size_t end = std::min(runs_.size(), first + kMostRunsMerged);
      StartMerge(first, end);
      auto run = std::make_unique<Run>();
      run->begin = scratchEnd_;
      std::vector<unsigned char> out;
      out.reserve(kRunBufferBytes);
      while (const unsigned char* p = TakeSmallest()) AddToRun(&out, p);
      WriteOut(&out);
      run->end = scratchEnd_;
      longer.push_back(std::move(run));
    }
    runs_ = std::move(longer);
  }
  heap_.clear();
}

void EntrySorter::Rewind() {
  if (!finished_ || error_ != 0) return;
  nextInMemory_ = 0;
  if (!runs_.empty()) StartMerge(0, runs_.size());
}

bool EntrySorter::Next(keyed::IndexEntry* entry) {
  if (!finished_ || error_ != 0) return false;
  const unsigned char* p = nullptr;
  if (runs_.empty()) {
    if (nextInMemory_ >= offsets_.size()) return false;
    p = packed_.data() + offsets_[nextInMemory_++];
  } else {
    p = TakeSmallest();
    if (p == nullptr) return false;
  }
  entry->Key.assign(KeyAt(p));
  entry->Record = RecordAt(p);
  return true;
}

}  // namespace repair
