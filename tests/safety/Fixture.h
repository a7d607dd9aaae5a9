// Small data sets for the safety tests: records made from a few fields, the
// four files of a database written byte by byte (without the kit, so that a
// test controls every byte).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keyed/Verify.h"
#include "records/DatabaseLayout.h"
#include "repair/FileImage.h"

namespace safety {

using repair::Bytes;

// A record in use of `layout` with its code, department and ASDP fields set.
Bytes MakeRecord(const records::DatabaseLayout& layout, const std::string& code,
                 const std::string& dept, const std::string& asdp);

// The slots of a data file: a record in use, or nullopt for a deleted slot.
using Slots = std::vector<std::optional<Bytes>>;

// `count` records in use with codes C0001..., a few departments and ASDP
// numbers of mixed case, some of them 15 characters long or longer (cut to
// 15 as the fields hold them); every `deleteEvery`-th slot deleted (0: none).
Slots SampleSlots(const records::DatabaseLayout& layout, int count, int deleteEvery = 0);

// The bytes of an index file of `entries` (sorted, each key once unless the
// index allows duplicates) as the repair's builder makes it.
Bytes IndexImage(const std::vector<keyed::IndexEntry>& entries, int keyLength);

// Writes the four files of `layout` in the current directory, consistent:
// deleted slots chained (highest number first), indexes built from the
// records in use.
void WriteDatabase(const records::DatabaseLayout& layout, const Slots& slots);

// The records in use of the data file in `directory` (default: the current
// one), by number.
std::vector<std::pair<std::int32_t, Bytes>> RecordsInUse(const records::DatabaseLayout& layout,
                                                         const std::string& directory = ".");

// How each index in `directory` differs from the keys of the records in use
// as this file derives them, on its own: the code as stored (at most 20
// characters), the department and ASDP number by their first 15 characters
// with a..z upper-cased. Empty when every index holds exactly those keys.
std::vector<std::string> IndexKeyProblems(const records::DatabaseLayout& layout,
                                          const std::string& directory = ".");

}  // namespace safety
