/*
 * Finds the journal entries of one record code through a sorted list of code hashes and line
 * offsets, kept in a file beside the journal. A lookup loads that list, checks it against the
 * journal, indexes the lines added since, and decodes the lines the hash leads to, comparing the
 * real codes because two codes can share a hash. A list that does not fit is built anew from the
 * first byte. The outer search repeats the lookup for each earlier code of the record, going back
 * through the entry numbers.
 */
#include "journal/CodeIndex.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <atomic>
#include <cstring>
#include <memory>

#include "journal/JournalFiles.h"
#include "platform/Files.h"

namespace journal {

namespace {

constexpr char kMagic[8] = {'Q', 'E', 'L', 'J', 'N', 'X', '2', '\n'};

// Sorting by offset within a hash keeps the entries of one code in journal order, so the last
// match is the latest.
struct Item {
  std::uint64_t Hash;
  std::uint64_t Offset;
  bool operator<(const Item& other) const {
    return Hash != other.Hash ? Hash < other.Hash : Offset < other.Offset;
  }
};

struct Index {
  std::uint64_t Covered = 0;
  std::string LastHash = std::string(64, '0');
  std::vector<Item> Items;
};

constexpr std::size_t kHeader = 88;

// The hash the line ending at `end` (its line end included) closes with.
std::string HashEndingAt(platform::File& file, std::uint64_t end) {
  std::string hash(64, '0');
  std::size_t got = 0;
  // The 67 bytes are 64 digits, a quote, a brace and the line end: for a line ending at 500 the
  // hash is at 433 to 496. A short or failed read gives 64 zeros.
  if (end < 67 || file.ReadAt(end - 67, hash.data(), 64, &got) != 0 || got != 64) return std::string(64, '0');
  return hash;
}

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

void Put64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t Get64(const char* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// The quoted value of `"name":` in the line's head (before its changes),
// as the bytes between the quotes; empty when there is none.
std::string_view RawMember(std::string_view line, std::string_view pattern) {
  const std::size_t changes = line.find("\"changes\":");
  const std::string_view head = line.substr(0, changes);
  const std::size_t at = head.find(pattern);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + pattern.size();
  // A backslash takes the byte after it along, so an escaped quote does not end the value. In a
  // line cut off after a backslash this passes the end, hence the clamp below.
  std::size_t end = start;
  while (end < head.size() && head[end] != '"') end += head[end] == '\\' ? 2 : 1;
  return head.substr(start, std::min(end, head.size()) - start);
}

void IndexLines(std::string_view bytes, std::uint64_t base, std::vector<Item>& items, std::uint64_t& covered) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    // A last line without its line end stays uncovered, so a later lookup indexes it once it is
    // whole.
    if (end == std::string_view::npos) break;
    const std::string_view line = bytes.substr(start, end - start);
    const std::string_view code = RawMember(line, ",\"code\":\"");
    items.push_back({Fnv1a(code), base + start});
    const std::string_view was = RawMember(line, ",\"was\":\"");
    // An equal pair would give the line two items with one hash, and the lookup would return the
    // entry twice.
    if (!was.empty() && was != code) items.push_back({Fnv1a(was), base + start});
    start = end + 1;
    covered = base + start;
  }
}

bool ReadIndex(const std::string& name, Index& index) {
  std::unique_ptr<platform::File> file;
  if (platform::Files().Open(name, platform::OpenMode::kReadOnly, &file) != 0) return false;
  std::uint64_t size = 0;
  std::string bytes;
  bool ok = file->Size(&size) == 0 && size >= kHeader;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    ok = file->ReadAt(0, bytes.data(), bytes.size(), &got) == 0 && got == bytes.size();
  }
  file->Close();
  if (!ok || std::memcmp(bytes.data(), kMagic, 8) != 0) return false;
  index.Covered = Get64(bytes.data() + 8);
  const std::uint64_t count = Get64(bytes.data() + 16);
  // Dividing the size avoids the overflow 16 * count could have, and bounds the resize: a file of
  // 120 bytes has room for (120 - 88) / 16 = 2 items.
  if (count > (size - kHeader) / 16) return false;
  index.LastHash = bytes.substr(24, 64);
  index.Items.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < index.Items.size(); ++i) {
    index.Items[i] = {Get64(bytes.data() + kHeader + 16 * i), Get64(bytes.data() + kHeader + 8 + 16 * i)};
  }
  return std::is_sorted(index.Items.begin(), index.Items.end());
}

void WriteIndex(const std::string& name, const Index& index) {
  std::string bytes(kMagic, 8);
  Put64(bytes, index.Covered);
  Put64(bytes, index.Items.size());
  bytes += index.LastHash;
  for (const Item& item : index.Items) {
    Put64(bytes, item.Hash);
    Put64(bytes, item.Offset);
  }
  // Several readers (the web view's threads) may make it at once: each
  // writes a file of its own and renames it into place.
  static std::atomic<unsigned> made{0};
  const std::string temporary = name + "." + std::to_string(::getpid()) + "." + std::to_string(made++) + ".new";
  std::unique_ptr<platform::File> file;
  if (platform::Files().Open(temporary, platform::OpenMode::kCreate, &file) != 0) return;
  std::size_t written = 0;
  const bool ok = file->WriteAt(0, bytes.data(), bytes.size(), &written) == 0;
  file->Close();
  if (!ok || platform::Files().Rename(temporary, name) != 0) platform::Files().Remove(temporary);
}

// The part of the journal from `from` to its end.
int ReadFrom(platform::File& file, std::uint64_t from, std::uint64_t size, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(size - from));
  std::size_t got = 0;
  if (bytes.empty()) return 0;
  const int code = file.ReadAt(from, bytes.data(), bytes.size(), &got);
  bytes.resize(got);
  return code;
}

// The line at `offset`, without its line end.
int LineAt(platform::File& file, std::uint64_t offset, std::string& line) {
  line.clear();
  char chunk[4096];
  for (;;) {
    std::size_t got = 0;
    if (int code = file.ReadAt(offset, chunk, sizeof chunk, &got); code != 0) return code;
    // The end of the file ends the line too; an offset at the end gives an empty line, which then
    // fails to decode.
    if (got == 0) return 0;
    const void* end = std::memchr(chunk, '\n', got);
    if (end != nullptr) {
      line.append(chunk, static_cast<const char*>(end) - chunk);
      return 0;
    }
    line.append(chunk, got);
    offset += got;
  }
}

int EntriesNamed(const records::DatabaseLayout& layout, const std::string& journalName, const std::string& code,
                 std::vector<Entry>& out) {
  out.clear();
  std::unique_ptr<platform::File> file;
  if (int status = platform::Files().Open(journalName, platform::OpenMode::kReadOnly, &file); status != 0) {
    return status;
  }
  std::uint64_t size = 0;
  if (int status = file->Size(&size); status != 0) return status;
  const std::string indexName = IndexName(layout);
  const std::string quoted = JsonQuoted(code);
  // Hashed without the quotes but with the escapes, as IndexLines sees the code in the line: A"B
  // is hashed as the four bytes A\"B.
  const std::uint64_t wanted = Fnv1a(std::string_view(quoted).substr(1, quoted.size() - 2));
  for (int attempt = 0; attempt < 2; ++attempt) {
    Index index;
    // The second attempt skips the file and starts from an empty index. With nothing covered there
    // is no line whose hash could be compared.
    if (attempt == 1 || !ReadIndex(indexName, index) || index.Covered > size ||
        (index.Covered != 0 && HashEndingAt(*file, index.Covered) != index.LastHash)) {
      index = Index{};
    }
    if (index.Covered < size) {
      std::string bytes;
      if (int status = ReadFrom(*file, index.Covered, size, bytes); status != 0) return status;
      std::vector<Item> added;
      // Covered goes in twice, by value as the base of the offsets and by reference to be moved
      // on: from 1000, lines of 300 and 200 bytes give offsets 1000 and 1300 and leave it at 1500.
      IndexLines(bytes, index.Covered, added, index.Covered);
      if (index.Covered != 0) index.LastHash = HashEndingAt(*file, index.Covered);
      std::sort(added.begin(), added.end());
      std::vector<Item> merged;
      merged.reserve(index.Items.size() + added.size());
      std::merge(index.Items.begin(), index.Items.end(), added.begin(), added.end(), std::back_inserter(merged));
      index.Items = std::move(merged);
      WriteIndex(indexName, index);
    }
    auto range = std::equal_range(index.Items.begin(), index.Items.end(), Item{wanted, 0},
                                  [](const Item& a, const Item& b) { return a.Hash < b.Hash; });
    bool stale = false;
    std::string line;
    for (auto it = range.first; it != range.second && !stale; ++it) {
      if (int status = LineAt(*file, it->Offset, line); status != 0) return status;
      Entry entry;
      std::string error;
      if (!DecodeLine(line, entry, error)) {
        stale = RawMember(line, ",\"code\":\"").empty();
        continue;  // a damaged line: verify names it
      }
      // An entry whose code merely shares the hash takes neither branch and is passed over without
      // blaming the index.
      if (entry.Code == code || entry.Was == code) {
        out.push_back(std::move(entry));
      } else if (Fnv1a(RawMember(line, ",\"code\":\"")) != wanted && Fnv1a(RawMember(line, ",\"was\":\"")) != wanted) {
        stale = true;  // the index leads elsewhere: the journal is not the one it was made from
      }
    }
    if (!stale) break;
    out.clear();
    platform::Files().Remove(indexName);
  }
  file->Close();
  return 0;
}

}  // namespace

// With PC-7 added in entry 3 and changed to PC-17 in entry 7, the first round finds 7 and goes on
// with PC-7; the second finds 3 and 7, drops 7 and puts 3 in front. On an error `out` keeps what
// earlier rounds gathered.
int EntriesOfCode(const records::DatabaseLayout& layout, const std::string& journalName, const std::string& code,
                  std::vector<Entry>& out) {
  out.clear();
  std::string current = code;
  std::int64_t before = INT64_MAX;
  // Back through each update that gave the record the code it has, to the
  // entries under the code it had before (a code taken over from a record
  // deleted earlier does not lead back to that record).
  for (int renames = 0; renames < 1000 && !current.empty(); ++renames) {
    std::vector<Entry> found;
    if (int status = EntriesNamed(layout, journalName, current, found); status != 0) return status;
    // The bound falls with each rename followed, so a code changed from A to B and back to A does
    // not lead round in a circle.
    std::erase_if(found, [&](const Entry& e) { return e.Seq >= before; });
    const auto rename = std::find_if(found.rbegin(), found.rend(), [&](const Entry& e) {
      return e.Code == current && !e.Was.empty() && e.Was != current;
    });
    std::string next;
    if (rename != found.rend()) {
      const std::int64_t at = rename->Seq;
      next = rename->Was;
      // Earlier entries under this code may be another record's. If they are this record's own,
      // from before it left the code, a later round finds them again.
      std::erase_if(found, [&](const Entry& e) { return e.Seq < at; });
      before = at;
    }
    out.insert(out.begin(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    current = next;
  }
  return 0;
}

}  // namespace journal
