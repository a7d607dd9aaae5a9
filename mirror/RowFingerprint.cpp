#include "mirror/RowFingerprint.h"

#include <xxhash.h>

namespace mirror {

namespace {

// Raised whenever a row is made otherwise from the same record (another
// column, another reading of dates or costs, another text conversion): the
// next sync then compares every row in full once and records the new
// fingerprints.
constexpr XXH64_hash_t kRowRules = 1;

constexpr char kHex[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

RowFingerprint FingerprintOf(const records::DatabaseLayout& db, const std::uint8_t* record) {
  const XXH128_hash_t hash = XXH3_128bits_withSeed(record, static_cast<std::size_t>(db.RecordSize), kRowRules);
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  RowFingerprint fingerprint;
  for (std::size_t i = 0; i < fingerprint.size(); ++i) fingerprint[i] = canonical.digest[i];
  return fingerprint;
}

void AppendCopyFingerprint(std::string& row, const RowFingerprint& fingerprint) {
  row += "\\\\x";
  for (std::uint8_t byte : fingerprint) {
    row += kHex[byte >> 4];
    row += kHex[byte & 15];
  }
}

std::optional<RowFingerprint> ParseFingerprint(std::string_view text) {
  if (text.size() != 2 + 2 * std::tuple_size_v<RowFingerprint> || !text.starts_with("\\x")) return std::nullopt;
  RowFingerprint fingerprint;
  for (std::size_t i = 0; i < fingerprint.size(); ++i) {
    const int high = HexValue(text[2 + 2 * i]), low = HexValue(text[3 + 2 * i]);
    if (high < 0 || low < 0) return std::nullopt;
    fingerprint[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return fingerprint;
}

}  // namespace mirror
