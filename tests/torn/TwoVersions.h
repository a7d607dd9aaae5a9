// The two versions of a record that the torn-record test's writer
// alternates: every text field of version 'q' is made of q's, every one
// of version 'z' of z's (the code "q-<slot>" or "z-<slot>"), so that any
// copy of a record that mixes the two shows both letters. The record mark,
// which every write derives, is upper case and the same in both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/DatabaseLayout.h"

namespace torn {

inline std::vector<std::uint8_t> Version(const records::DatabaseLayout& layout, std::int32_t slot, char letter) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(layout.RecordSize), 0);
  for (const records::Field& field : layout.Fields) {
    if (field.Offset == layout.MarkField.Offset) continue;
    records::SetFieldText(record.data(), field, std::string(field.MaxLength, letter));
  }
  records::SetFieldText(record.data(), layout.CodeIndex().KeyField,
                        std::string(1, letter) + "-" + std::to_string(slot));
  layout.DeriveOnWrite(record.data());
  return record;
}

// True when `text` (one record as a reader put it out) holds both versions.
inline bool Mixes(std::string_view text) {
  return text.find('q') != std::string_view::npos && text.find('z') != std::string_view::npos;
}

}  // namespace torn
