// A record held as raw bytes: the entry code knows a record only through the
// field offsets of its EntryConfig.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "entry/EntryConfig.h"
#include "keyed/Keyed.h"

namespace entry {

// Large enough for either program's record; only the first RecordSize bytes
// are used.
using RecordBuffer = std::array<std::uint8_t, keyed::kMaxDataRecSize>;

// The field's text; a length byte above the field's maximum (a damaged
// record) is taken as the maximum.
inline std::string FieldText(const RecordBuffer& record, FieldRef field) {
  int length = std::min<int>(record[field.Offset], field.MaxLength);
  return std::string(reinterpret_cast<const char*>(&record[field.Offset + 1]),
                     static_cast<std::size_t>(length));
}

// Stores the text cut to the field's maximum; the bytes after it keep what
// they held, as when a field is shortened by editing.
inline void SetFieldText(RecordBuffer& record, FieldRef field, std::string_view text) {
  std::size_t n = std::min<std::size_t>(text.size(), field.MaxLength);
  std::memcpy(&record[field.Offset + 1], text.data(), n);
  record[field.Offset] = static_cast<std::uint8_t>(n);
}

// The in-use marker: 0 while the record is in use.
inline std::int32_t RecordStatusOf(const RecordBuffer& record) {
  std::int32_t status;
  std::memcpy(&status, record.data(), sizeof status);
  return status;
}

}  // namespace entry
