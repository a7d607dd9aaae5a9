// Printed lines described as data. A full-record page or a listing's detail
// line is a constant table of parts, in the order printed: literal texts,
// runs of one character, fields of the record under the column rule, and
// line ends. PutParts prints a table for one record, into room of at least
// MaxBytes of the table.
//
//   using P = Parts<SoftwareRecord>;
//   constexpr LinePart<SoftwareRecord> kLine[] = {
//       P::Text("DEPARTMENT NAME: "), P::Field<&SoftwareRecord::Dept>(15), P::End()};
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "printout/Columns.h"

namespace printout {

template <typename Record>
struct LinePart {
  enum class Kind : std::uint8_t { kText, kRepeat, kField, kLineEnds };
  Kind What;
  std::string_view Text;                     // kText
  char Repeated;                             // kRepeat: this character Count times
  std::string_view (*FieldOf)(const Record&);  // kField
  std::uint8_t MaxLength;                    // kField: the field's largest length
  std::uint8_t Width;                        // kField: column width (0 and 0: unpadded)
  std::uint8_t AtLeast;                      // kField: fewest blanks after the field
  std::uint8_t Count;                        // kRepeat, kLineEnds
};

namespace line_table_detail {

template <typename>
struct MemberOf;
template <typename Record, typename Field>
struct MemberOf<Field Record::*> {
  using RecordType = Record;
  using FieldType = Field;
};

template <auto Member>
constexpr int kMaxLengthOf =  // a LengthString<N> is N + 1 bytes
    static_cast<int>(sizeof(typename MemberOf<decltype(Member)>::FieldType)) - 1;

template <auto Member>
std::string_view MemberText(const typename MemberOf<decltype(Member)>::RecordType& record) {
  return FieldText(record.*Member);
}

}  // namespace line_table_detail

// The constructors of the parts of a table over Record.
template <typename Record>
struct Parts {
  using Part = LinePart<Record>;
  using Kind = typename Part::Kind;

  static constexpr Part Text(std::string_view text) {
    return {Kind::kText, text, '\0', nullptr, 0, 0, 0, 0};
  }
  static constexpr Part Repeat(char c, int count) {
    return {Kind::kRepeat, {}, c, nullptr, 0, 0, 0, static_cast<std::uint8_t>(count)};
  }
  // The field padded to `width` with at least `atLeast` blanks.
  template <auto Member>
  static constexpr Part Field(int width, int atLeast = 1) {
    return {Kind::kField, {}, '\0', &line_table_detail::MemberText<Member>,
            static_cast<std::uint8_t>(line_table_detail::kMaxLengthOf<Member>),
            static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(atLeast), 0};
  }
  // The field followed by nothing.
  template <auto Member>
  static constexpr Part Unpadded() {
    return {Kind::kField, {}, '\0', &line_table_detail::MemberText<Member>,
            static_cast<std::uint8_t>(line_table_detail::kMaxLengthOf<Member>), 0, 0, 0};
  }
  // Ends the current line.
  static constexpr Part End() { return {Kind::kLineEnds, {}, '\0', nullptr, 0, 0, 0, 1}; }
  // `count` empty lines.
  static constexpr Part Empty(int count) {
    return {Kind::kLineEnds, {}, '\0', nullptr, 0, 0, 0, static_cast<std::uint8_t>(count)};
  }
};

// Two tables one after the other, for a run of columns that several lines
// share.
template <typename Record, std::size_t N, std::size_t M>
constexpr std::array<LinePart<Record>, N + M> Join(const std::array<LinePart<Record>, N>& first,
                                                   const std::array<LinePart<Record>, M>& second) {
  std::array<LinePart<Record>, N + M> joined{};
  for (std::size_t i = 0; i < N; ++i) joined[i] = first[i];
  for (std::size_t i = 0; i < M; ++i) joined[N + i] = second[i];
  return joined;
}

// The most bytes PutParts can write for the table, whatever the record.
template <typename Record>
constexpr std::size_t MaxBytes(std::span<const LinePart<Record>> parts) {
  using Kind = typename LinePart<Record>::Kind;
  std::size_t bytes = 0;
  for (const LinePart<Record>& part : parts) {
    switch (part.What) {
      case Kind::kText: bytes += part.Text.size(); break;
      case Kind::kRepeat: bytes += part.Count; break;
      case Kind::kField: bytes += part.MaxLength + std::max(part.Width, part.AtLeast); break;
      case Kind::kLineEnds: bytes += 2u * part.Count; break;
    }
  }
  return bytes;
}

template <typename Record>
char* PutParts(char* out, std::span<const LinePart<Record>> parts, const Record& record) {
  using Kind = typename LinePart<Record>::Kind;
  for (const LinePart<Record>& part : parts) {
    switch (part.What) {
      case Kind::kText:
        out = PutText(out, part.Text);
        break;
      case Kind::kRepeat:
        out = PutRepeated(out, part.Repeated, part.Count);
        break;
      case Kind::kField:
        out = PutPadded(out, part.FieldOf(record), part.Width, part.AtLeast);
        break;
      case Kind::kLineEnds:
        out = PutLineEnds(out, part.Count);
        break;
    }
  }
  return out;
}

}  // namespace printout
