// A record held as raw bytes: the entry code knows a record only through the
// field table of its database.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "entry/EntryConfig.h"
#include "keyed/Keyed.h"
#include "records/Field.h"

namespace entry {

// Large enough for either program's record; only the first RecordSize bytes
// are used.
using RecordBuffer = std::array<std::uint8_t, keyed::kMaxDataRecSize>;

// The field's text; a length byte above the field's maximum (a damaged
// record) is taken as the maximum.
inline std::string FieldText(const RecordBuffer& record, const FieldRef& field) {
  return std::string(records::FieldText(record.data(), field));
}

// Stores the text cut to the field's maximum; the bytes after it keep what
// they held, as when a field is shortened by editing.
inline void SetFieldText(RecordBuffer& record, const FieldRef& field, std::string_view text) {
  records::SetFieldText(record.data(), field, text);
}

// The in-use marker: 0 while the record is in use.
inline std::int32_t RecordStatusOf(const RecordBuffer& record) {
  std::int32_t status;
  std::memcpy(&status, record.data(), sizeof status);
  return status;
}

}  // namespace entry
