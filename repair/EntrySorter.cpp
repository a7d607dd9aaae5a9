#include "repair/EntrySorter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "keyed/KeyedFormat.h"
#include "platform/FileReplace.h"

namespace repair {

namespace {

namespace format = keyed::format;

using Entry = EntrySorter::Entry;

constexpr std::size_t kKeyBytes = format::kMaxKeyLength;
constexpr std::size_t kRecordBytes = 4;
static_assert(kKeyBytes <= 20, "a key fits in First, Second and Third");

std::size_t PackedSize(std::size_t keyLength) { return 1 + keyLength + kRecordBytes; }

std::uint64_t BigEndian64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return format::KeyWord(v);
}

void PutBigEndian64(unsigned char* p, std::uint64_t v) {
  v = format::KeyWord(v);  // its own inverse
  std::memcpy(p, &v, 8);
}

Entry MakeEntry(const unsigned char* key, std::size_t length, std::int32_t record) {
  unsigned char padded[24] = {};
  std::memcpy(padded, key, length);
  Entry entry;
  entry.First = BigEndian64(padded);
  entry.Second = BigEndian64(padded + 8);
  entry.Third = static_cast<std::uint32_t>(BigEndian64(padded + 16) >> 32);
  entry.Record = static_cast<std::uint32_t>(record) ^ 0x80000000u;
  entry.Length = static_cast<std::uint8_t>(length);
  return entry;
}

// The key's bytes into `key` (room for 24).
void KeyBytes(const Entry& entry, unsigned char* key) {
  PutBigEndian64(key, entry.First);
  PutBigEndian64(key + 8, entry.Second);
  PutBigEndian64(key + 16, std::uint64_t(entry.Third) << 32);
}

std::int32_t RecordOf(const Entry& entry) { return static_cast<std::int32_t>(entry.Record ^ 0x80000000u); }

// keyed::SortEntries order: the key as the kit compares keys (its bytes,
// then the shorter first), then the record.
bool Less(const Entry& a, const Entry& b) {
  if (a.First != b.First) return a.First < b.First;
  if (a.Second != b.Second) return a.Second < b.Second;
  if (a.Third != b.Third) return a.Third < b.Third;
  if (a.Length != b.Length) return a.Length < b.Length;
  return a.Record < b.Record;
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
  Entry current;           // the run's smallest entry left
};

EntrySorter::EntrySorter(std::string directory, std::size_t memoryBytes)
    : directory_(std::move(directory)), mostInRun_(std::max<std::size_t>(memoryBytes / kEntryBytes, 1)) {}

EntrySorter::~EntrySorter() {
  if (scratch_) scratch_->Close();
}

void EntrySorter::Reserve(std::size_t count) {
  if (finished_) return;
  run_.reserve(run_.size() + std::min(count, mostInRun_ - run_.size()));
}

void EntrySorter::Add(std::string_view key, std::int32_t record) {
  if (finished_ || error_ != 0) return;
  if (run_.size() == mostInRun_) {
    Spill();
    if (error_ != 0) return;
  }
  // Grown by doubling, never past one run.
  if (run_.size() == run_.capacity()) run_.reserve(std::min(std::max<std::size_t>(run_.size() * 2, 64), mostInRun_));
  const std::size_t length = std::min(key.size(), kKeyBytes);
  run_.push_back(MakeEntry(reinterpret_cast<const unsigned char*>(key.data()), length, record));
  if (runInOrder_ && run_.size() > 1 && Less(run_.back(), run_[run_.size() - 2])) runInOrder_ = false;
  ++count_;
}

void EntrySorter::SortMemory() {
  if (runInOrder_) return;
  // By the first eight bytes of the key, a byte at a time from the last
  // (a radix sort: a few passes over the run, no comparisons), then each
  // range of entries alike in those bytes by the whole order. Most keys
  // differ in their first eight bytes, so few ranges are left to compare;
  // where they do not the comparing sort does what it did before.
  std::vector<Entry> scratch(run_.size());
  for (int shift = 0; shift < 64; shift += 8) {
    std::array<std::size_t, 257> starts{};
    for (const Entry& e : run_) ++starts[((e.First >> shift) & 0xFF) + 1];
    if (std::any_of(starts.begin() + 1, starts.end(), [&](std::size_t n) { return n == run_.size(); })) continue;
    for (std::size_t digit = 1; digit < starts.size(); ++digit) starts[digit] += starts[digit - 1];
    for (const Entry& e : run_) scratch[starts[(e.First >> shift) & 0xFF]++] = e;
    run_.swap(scratch);
  }
  for (std::size_t first = 0; first < run_.size();) {
    std::size_t end = first + 1;
    while (end < run_.size() && run_[end].First == run_[first].First) ++end;
    if (end - first > 1) {
      std::sort(run_.begin() + first, run_.begin() + end, [](const Entry& a, const Entry& b) { return Less(a, b); });
    }
    first = end;
  }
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
  for (const Entry& entry : run_) AddToRun(&out, entry);
  WriteOut(&out);
  run->end = scratchEnd_;
  runs_.push_back(std::move(run));
  run_.clear();
  runInOrder_ = true;
}

// Appends an entry to the run being written, writing out a full buffer.
void EntrySorter::AddToRun(std::vector<unsigned char>* out, const Entry& entry) {
  if (out->size() + PackedSize(entry.Length) > kRunBufferBytes) WriteOut(out);
  unsigned char key[24];
  KeyBytes(entry, key);
  out->push_back(entry.Length);
  out->insert(out->end(), key, key + entry.Length);
  unsigned char record[kRecordBytes];
  format::EncodeFixed32(record, RecordOf(entry));
  out->insert(out->end(), record, record + kRecordBytes);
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
  auto available = [&run] { return run.held - run.at; };
  if (available() == 0 && !Fill(run)) return false;
  if (available() < PackedSize(run.buffer[run.at])) Fill(run);
  if (error_ != 0) return false;
  const std::size_t length = run.buffer[run.at];
  if (available() < PackedSize(length) || length > kKeyBytes) {
    error_ = platform::dos::kDiskRead;  // a run cut short
    return false;
  }
  const unsigned char* p = run.buffer.data() + run.at;
  run.current = MakeEntry(p + 1, length, format::DecodeFixed32(p + 1 + length));
  run.at += PackedSize(length);
  return true;
}

int EntrySorter::Finish() {
  if (finished_) return error_;
  finished_ = true;
  if (error_ != 0) return error_;
  if (runs_.empty()) {
    SortMemory();
    return 0;
  }
  if (!run_.empty()) Spill();
  std::vector<Entry>().swap(run_);
  MergeIntoLongerRuns();
  if (error_ == 0) StartMerge(0, runs_.size());
  return error_;
}

namespace {

// The heap's order: the run with the smallest entry on top.
bool LaterRun(const EntrySorter::Entry* a, const EntrySorter::Entry* b) { return Less(*b, *a); }

}  // namespace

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
  auto greater = [](const Run* a, const Run* b) { return LaterRun(&a->current, &b->current); };
  std::make_heap(heap_.begin(), heap_.end(), greater);
}

// The smallest entry of the runs being merged (valid until the next call),
// or nullptr when they are all taken or reading one failed.
const Entry* EntrySorter::TakeSmallest() {
  if (heap_.empty() || error_ != 0) return nullptr;
  auto greater = [](const Run* a, const Run* b) { return LaterRun(&a->current, &b->current); };
  std::pop_heap(heap_.begin(), heap_.end(), greater);
  Run& run = *heap_.back();
  taken_ = run.current;
  if (Load(run)) {
    std::push_heap(heap_.begin(), heap_.end(), greater);
  } else {
    heap_.pop_back();
  }
  return error_ == 0 ? &taken_ : nullptr;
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
      while (const Entry* entry = TakeSmallest()) AddToRun(&out, *entry);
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
  const Entry* next = nullptr;
  if (runs_.empty()) {
    if (nextInMemory_ >= run_.size()) return false;
    next = &run_[nextInMemory_++];
  } else {
    next = TakeSmallest();
    if (next == nullptr) return false;
  }
  unsigned char key[24];
  KeyBytes(*next, key);
  entry->Key.assign(reinterpret_cast<const char*>(key), next->Length);
  entry->Record = RecordOf(*next);
  return true;
}

}  // namespace repair
