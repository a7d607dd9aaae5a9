// What a sync compares first: a fingerprint of each record, kept beside its
// row (row_fingerprint), so that a re-sync reads only the codes and
// fingerprints of the site's rows instead of staging and comparing every
// column. Equal fingerprints are taken as an unchanged row; any other row is
// still compared column by column before it is written, so a fingerprint
// that differs for nothing costs a comparison, never a false change.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/DatabaseLayout.h"

namespace mirror {

using RowFingerprint = std::array<std::uint8_t, 16>;

// XXH3 (128 bits) of the record's bytes as the data file holds them, seeded
// with the way this qel turns them into a row: the same record always gives
// the same fingerprint, and a qel that mirrors it otherwise gives another.
RowFingerprint FingerprintOf(const records::DatabaseLayout& db, const std::uint8_t* record);

// The fingerprint as a bytea field of COPY's text form: \\x and 32 hex digits.
void AppendCopyFingerprint(std::string& row, const RowFingerprint& fingerprint);

// The fingerprint as the server prints a bytea (\x and 32 hex digits);
// nothing for anything else (NULL: a row written before fingerprints).
std::optional<RowFingerprint> ParseFingerprint(std::string_view text);

}  // namespace mirror
