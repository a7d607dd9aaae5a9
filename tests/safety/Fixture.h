// Small data sets for the safety tests: records made from a few fields, the
// four files of a database written byte by byte (without the kit, so that a
// test controls every byte).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
// numbers of mixed case; every `deleteEvery`-th slot deleted (0: none).
Slots SampleSlots(const records::DatabaseLayout& layout, int count, int deleteEvery = 0);

// Writes the four files of `layout` in the current directory, consistent:
// deleted slots chained (highest number first), indexes built from the
// records in use.
void WriteDatabase(const records::DatabaseLayout& layout, const Slots& slots);

// The records in use of the data file in `directory` (default: the current
// one), by number.
std::vector<std::pair<std::int32_t, Bytes>> RecordsInUse(const records::DatabaseLayout& layout,
                                                         const std::string& directory = ".");

}  // namespace safety
