// The text fields of a record as one table per database: each field's name,
// its label as the entry form shows it, where it lies and how long it may
// be. The entry forms, the listings, the reports and the data tools name a
// field through its database's table, never by a number of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "records/LengthString.h"

namespace records {

// A text field of a record: the length byte at Offset, then up to MaxLength
// characters.
struct Field {
  // The field by its form label, without the ": " (DEPT SER NUM); the lines
  // of a field the form shows on several rows are numbered (SYS REQMTS 1).
  std::string_view Name;
  // The label exactly as the form shows it ("TOTAL COST: $"); empty for a
  // field that is not on the form.
  std::string_view Label;
  std::uint16_t Offset = 0;
  std::uint8_t MaxLength = 0;
};

// A database's fields in record order.
using FieldTable = std::span<const Field>;

// The field of `table` that lies at `offset`; a compile error in a constant
// expression (and std::logic_error otherwise) when there is none.
constexpr const Field& FieldAt(FieldTable table, std::size_t offset) {
  for (const Field& field : table) {
    if (field.Offset == offset) return field;
  }
  throw std::logic_error("no field at this offset");
}

// True when the fields follow one another without a gap from `firstOffset`
// to the end of a record of `recordSize` bytes: checked at compile time
// against the record's layout, so that the table cannot miss a field.
constexpr bool CoversRecord(FieldTable table, int firstOffset, int recordSize) {
  int next = firstOffset;
  for (const Field& field : table) {
    if (field.Offset != next) return false;
    next += field.MaxLength + 1;
  }
  return next == recordSize;
}

// The field's text in `record`; see LengthPrefixedText for a damaged length.
inline std::string_view FieldText(const std::uint8_t* record, const Field& field) {
  return LengthPrefixedText(record + field.Offset, field.MaxLength);
}

// Stores the text cut to the field's maximum; the bytes after it keep what
// they held.
inline void SetFieldText(std::uint8_t* record, const Field& field, std::string_view text) {
  StoreLengthPrefixed(record + field.Offset, field.MaxLength, text);
}

}  // namespace records

// One row of a record's field table, its place and size taken from the
// record's structure.
#define RECORDS_FIELD(Record, member, name, label)                     \
  ::records::Field {                                                   \
    name, label, static_cast<std::uint16_t>(offsetof(Record, member)), \
        static_cast<std::uint8_t>(sizeof(Record::member) - 1)          \
  }
