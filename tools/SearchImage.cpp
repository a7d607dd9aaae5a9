#include "tools/SearchImage.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "tools/RecordText.h"
#include "tools/Search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tools {

namespace {

// The image is swept in pieces of about this many bytes, each looked
// through for every needle while it is in the processor's cache.
constexpr std::size_t kPieceBytes = 128 * 1024;

// The first place at or after `from` where `needle` (not empty) starts and
// ends before `to`; npos when there is none. Sixteen places at a time are
// tried on the needle's first and last bytes together (a pair that rarely
// matches by chance in record text), and only those are compared whole.
std::size_t NextMatch(const char* text, std::size_t from, std::size_t to, std::string_view needle) {
  const std::size_t m = needle.size();
  if (to < from || to - from < m) return std::string::npos;
  const std::size_t last = to - m;  // the last place a match can start
  std::size_t p = from;
  const auto matchesAt = [&](std::size_t at) {
    return text[at] == needle[0] && std::memcmp(text + at + 1, needle.data() + 1, m - 1) == 0;
  };
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(needle[0]);
  const __m128i final = _mm_set1_epi8(needle[m - 1]);
  for (; p + 15 <= last; p += 16) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + m - 1));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, final))));
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(mask));
      if (matchesAt(at)) return at;
    }
  }
#endif
  for (; p <= last; ++p) {
    if (matchesAt(p)) return p;
  }
  return std::string::npos;
}

// From this many needles of kKeyBytes or more on, they are looked for in
// one pass over the text instead of a pass each: a pass for one needle
// compares sixteen places at a time, the shared pass looks up every place
// in a table of the needles' first bytes, which costs about what 20 to 30
// single passes cost and hardly more for many more needles (over 100,000
// records: 20 ms for 32 needles or 100, 1 to 2 ms for one needle alone).
constexpr std::size_t kManyNeedles = 32;
constexpr std::size_t kKeyBytes = 3;

// A place's first kKeyBytes bytes as a key of 16 bits.
inline std::uint32_t KeyAt(const char* at) {
  const std::uint32_t bytes = static_cast<std::uint32_t>(static_cast<unsigned char>(at[0])) |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(at[1])) << 8 |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(at[2])) << 16;
  return (bytes * 0x9E3779B1u) >> 16;
}

// Whether needle `needle` can be looked for in the shared pass: its key
// needs kKeyBytes bytes, and no match may run from one field into the next.
bool OfSharedPass(const std::string& needle) {
  return needle.size() >= kKeyBytes && needle.find('\0') == std::string::npos;
}

}  // namespace

SearchImage::SearchImage(const records::DatabaseLayout& db) : db_(&db), fields_(FormFields(db)) {}

SearchImage SearchImage::Read(const records::DatabaseLayout& db, database::RecordReads reads) {
  SearchImage image(db);
  image.starts_.push_back(0);
  image.present_ = database::ForEachRecord(
      db, database::RecordOrder::kDataFile,
      [&](std::int32_t slot, const std::uint8_t* record) { image.Add(slot, record); }, reads);
  image.stored_.shrink_to_fit();
  image.folded_.shrink_to_fit();
  image.starts_.shrink_to_fit();
  image.slots_.shrink_to_fit();
  for (std::size_t first = 0; first < image.RecordCount();) {
    std::size_t end = first + 1;
    while (end < image.RecordCount() && image.starts_[end] - image.starts_[first] < kPieceBytes) ++end;
    image.pieces_.push_back(static_cast<std::uint32_t>(end));
    first = end;
  }
  image.pieces_.shrink_to_fit();
  return image;
}

void SearchImage::Add(std::int32_t slot, const std::uint8_t* record) {
  for (const records::Field* field : fields_) {
    const std::string_view text = records::FieldText(record, *field);
    stored_ += static_cast<char>(text.size());
    stored_ += text;
    folded_ += '\0';
    for (char c : text) folded_ += static_cast<char>(SearchFold(static_cast<unsigned char>(c)));
  }
  starts_.push_back(static_cast<std::uint32_t>(folded_.size()));
  slots_.push_back(slot);
}

std::uint16_t SearchImage::FieldAt(std::size_t record, std::size_t at) const {
  std::size_t field = 0;
  for (std::size_t start = starts_[record];; ++field) {
    const std::size_t end = start + 1 + static_cast<unsigned char>(stored_[start]);
    if (at < end || field + 1 == fields_.size()) break;
    start = end;
  }
  return static_cast<std::uint16_t>(field);
}

void SearchImage::FindIn(std::size_t first, std::size_t end, const std::string& needle,
                         std::vector<Hit>& hits) const {
  if (needle.empty()) {
    for (std::size_t r = first; r < end; ++r) hits.push_back({static_cast<std::uint32_t>(r), 0});
    return;
  }
  if (needle.find('\0') != std::string::npos) {
    for (std::size_t r = first; r < end; ++r) {
      std::size_t start = starts_[r];
      for (std::size_t field = 0; field < fields_.size(); ++field) {
        const std::size_t length = static_cast<unsigned char>(stored_[start]);
        if (std::string_view(folded_).substr(start + 1, length).find(needle) != std::string_view::npos) {
          hits.push_back({static_cast<std::uint32_t>(r), static_cast<std::uint16_t>(field)});
          break;
        }
        start += 1 + length;
      }
    }
    return;
  }
  std::size_t r = first;
  for (std::size_t from = starts_[first];;) {
    const std::size_t at = NextMatch(folded_.data(), from, starts_[end], needle);
    if (at == std::string::npos) return;
    while (starts_[r + 1] <= at) ++r;
    hits.push_back({static_cast<std::uint32_t>(r), FieldAt(r, at)});
    from = starts_[++r];
    if (r == end) return;
  }
}

void SearchImage::Find(const std::vector<std::string>& needles, std::vector<std::vector<Hit>>& hits) const {
  hits.assign(needles.size(), {});
  for (std::size_t piece = 0; piece < PieceCount(); ++piece) FindInPiece(piece, needles, hits);
}

void SearchImage::FindInPiece(std::size_t piece, const std::vector<std::string>& needles,
                              std::vector<std::vector<Hit>>& hits) const {
  const std::size_t first = pieces_[piece], end = pieces_[piece + 1];
  std::vector<std::size_t> shared;
  for (std::size_t i = 0; i < needles.size(); ++i) {
    if (OfSharedPass(needles[i])) shared.push_back(i);
  }
  if (shared.size() < kManyNeedles) shared.clear();
  std::size_t next = 0;  // in `shared`
  for (std::size_t i = 0; i < needles.size(); ++i) {
    if (next < shared.size() && shared[next] == i) {
      ++next;
      continue;
    }
    FindIn(first, end, needles[i], hits[i]);
  }
  if (!shared.empty()) FindManyIn(first, end, needles, shared, hits);
}

void SearchImage::FindManyIn(std::size_t first, std::size_t end, const std::vector<std::string>& needles,
                             const std::vector<std::size_t>& which, std::vector<std::vector<Hit>>& hits) const {
  // The needles by key: a bit per key for the places no needle starts at
  // (nearly all), the needles of a key found by a search among few.
  std::vector<std::pair<std::uint32_t, std::size_t>> byKey;
  std::bitset<1u << 16> keys;
  for (std::size_t i : which) {
    const std::uint32_t key = KeyAt(needles[i].data());
    byKey.emplace_back(key, i);
    keys.set(key);
  }
  std::sort(byKey.begin(), byKey.end());
  // Each needle's hits so far hold a record once, with the first field
  // holding it: the first place it matches at, since the places are
  // looked at in order.
  std::vector<std::size_t> lastRecord(needles.size(), end);
  const char* text = folded_.data();
  const std::size_t to = starts_[end];
  std::size_t r = first;
  for (std::size_t at = starts_[first]; at + kKeyBytes <= to; ++at) {
    const std::uint32_t key = KeyAt(text + at);
    if (!keys.test(key)) continue;
    while (starts_[r + 1] <= at) ++r;
    for (auto it = std::lower_bound(byKey.begin(), byKey.end(), std::make_pair(key, std::size_t{0}));
         it != byKey.end() && it->first == key; ++it) {
      const std::string& needle = needles[it->second];
      if (lastRecord[it->second] == r || at + needle.size() > to ||
          std::memcmp(text + at, needle.data(), needle.size()) != 0) {
        continue;
      }
      lastRecord[it->second] = r;
      hits[it->second].push_back({static_cast<std::uint32_t>(r), FieldAt(r, at)});
    }
  }
}

void SearchImage::RebuildRecord(std::size_t record, std::vector<std::uint8_t>& bytes) const {
  bytes.assign(static_cast<std::size_t>(db_->RecordSize), 0);
  std::size_t start = starts_[record];
  for (const records::Field* field : fields_) {
    const std::size_t length = static_cast<unsigned char>(stored_[start]);
    records::SetFieldText(bytes.data(), *field, std::string_view(stored_).substr(start + 1, length));
    start += 1 + length;
  }
}

std::size_t SearchImage::Bytes() const {
  return stored_.capacity() + folded_.capacity() + (starts_.capacity() + pieces_.capacity()) * sizeof(std::uint32_t) +
         slots_.capacity() * sizeof(std::int32_t);
}

}  // namespace tools
