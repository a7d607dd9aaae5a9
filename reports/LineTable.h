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
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "reports/Columns.h"

namespace reports {

template <typename Record>
struct LinePart {
  using RecordType = Record;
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

// A table made ready for printing: each run of parts without a field is
// merged at compile time into one block of constant bytes, followed by the
// blanks of the field's column, so that a line whose fields all fit their
// columns is one copy of the whole block (the template) and one copy per
// field into its column. Made with Prepare.
template <typename Record>
struct PreparedStep {
  std::uint16_t ConstantBegin = 0;  // in the template: the constant bytes before the field
  std::uint16_t ConstantLength = 0;
  std::string_view (*FieldOf)(const Record&) = nullptr;  // none in the last step
  std::uint8_t Width = 0;  // the template's blanks after the constant bytes
  std::uint8_t AtLeast = 0;
};

// A prepared table as the reports pass it around, whatever its size.
template <typename Record>
struct PreparedLines {
  const char* Template;
  std::size_t TemplateSize;
  std::span<const PreparedStep<Record>> Steps;
  std::size_t MaxBytes;  // as MaxBytes of the table
  // PutLines compiled for this table (LinesOf), or null: PutLines goes
  // through the steps.
  char* (*Put)(char* out, const Record& record) = nullptr;
};

template <typename Record, std::size_t StepCount, std::size_t TemplateBytes>
struct PreparedTable {
  using RecordType = Record;
  std::array<char, TemplateBytes> Template{};
  std::array<PreparedStep<Record>, StepCount> Steps{};
  std::size_t MaxBytes = 0;

  constexpr operator PreparedLines<Record>() const {
    return {Template.data(), TemplateBytes, Steps, MaxBytes};
  }
};

namespace line_table_detail {

template <typename Record>
constexpr std::size_t FieldCount(std::span<const LinePart<Record>> parts) {
  std::size_t fields = 0;
  for (const LinePart<Record>& part : parts) {
    if (part.What == LinePart<Record>::Kind::kField) ++fields;
  }
  return fields;
}

template <typename Record>
constexpr std::size_t ConstantBytes(std::span<const LinePart<Record>> parts) {
  std::size_t bytes = 0;
  for (const LinePart<Record>& part : parts) {
    if (part.What != LinePart<Record>::Kind::kField) bytes += MaxBytes(std::span(&part, 1));
  }
  return bytes;
}

// The constant bytes and the blanks of every field's column.
template <typename Record>
constexpr std::size_t TemplateBytes(std::span<const LinePart<Record>> parts) {
  std::size_t bytes = ConstantBytes(parts);
  for (const LinePart<Record>& part : parts) {
    if (part.What == LinePart<Record>::Kind::kField) bytes += part.Width;
  }
  return bytes;
}

template <typename Record>
constexpr void PutConstant(char* out, std::size_t& at, const LinePart<Record>& part) {
  using Kind = typename LinePart<Record>::Kind;
  if (part.What == Kind::kText) {
    for (char c : part.Text) out[at++] = c;
  } else if (part.What == Kind::kRepeat) {
    for (int i = 0; i < part.Count; ++i) out[at++] = part.Repeated;
  } else {
    for (int i = 0; i < part.Count; ++i) {
      out[at++] = '\r';
      out[at++] = '\n';
    }
  }
}

template <typename T>
struct ElementOf;
template <typename T, std::size_t N>
struct ElementOf<const T[N]> {
  using Type = T;
};
template <typename T, std::size_t N>
struct ElementOf<const std::array<T, N>> {
  using Type = T;
};

}  // namespace line_table_detail

// constexpr auto kPrepared = Prepare<kTable>();  (kTable a constexpr array)
template <const auto& Table>
constexpr auto Prepare() {
  using Part =
      typename line_table_detail::ElementOf<std::remove_reference_t<decltype(Table)>>::Type;
  using Record = typename Part::RecordType;
  constexpr std::span<const LinePart<Record>> parts(Table);
  constexpr std::size_t steps = line_table_detail::FieldCount(parts) + 1;
  constexpr std::size_t bytes = line_table_detail::TemplateBytes(parts);
  static_assert(bytes < 65536, "constant runs are addressed in 16 bits");
  PreparedTable<Record, steps, bytes> prepared{};
  prepared.MaxBytes = MaxBytes(parts);
  std::size_t at = 0;
  std::size_t step = 0;
  std::size_t runBegin = 0;
  for (const LinePart<Record>& part : parts) {
    if (part.What != LinePart<Record>::Kind::kField) {
      line_table_detail::PutConstant(prepared.Template.data(), at, part);
      continue;
    }
    auto& s = prepared.Steps[step++];
    s.ConstantBegin = static_cast<std::uint16_t>(runBegin);
    s.ConstantLength = static_cast<std::uint16_t>(at - runBegin);
    s.FieldOf = part.FieldOf;
    s.Width = part.Width;
    s.AtLeast = part.AtLeast;
    for (int i = 0; i < part.Width; ++i) prepared.Template[at++] = ' ';
    runBegin = at;
  }
  auto& last = prepared.Steps[step];
  last.ConstantBegin = static_cast<std::uint16_t>(runBegin);
  last.ConstantLength = static_cast<std::uint16_t>(at - runBegin);
  return prepared;
}

namespace line_table_detail {

// Step by step: each constant run, each field and its blanks.
template <typename Record>
char* PutLinesByStep(char* out, const PreparedLines<Record>& table, const Record& record) {
  for (const PreparedStep<Record>& step : table.Steps) {
    out = PutText(out, std::string_view(table.Template + step.ConstantBegin,
                                        step.ConstantLength));
    if (step.FieldOf != nullptr) {
      out = PutPadded(out, step.FieldOf(record), step.Width, step.AtLeast);
    }
  }
  return out;
}

// One field into the template copied at `base` (template byte i lies at
// base + i; `from` and `size` are the template's): copied into its column,
// or, for a field of no width, followed by its blanks and the rest of the
// template, which moves along. False, with nothing done, when the field is
// too long for its column.
template <typename Record>
[[gnu::always_inline]] inline bool PutIntoTemplate(char*& base, const char* from, std::size_t size,
                            const PreparedStep<Record>& step, std::string_view text) {
  const std::size_t column = std::size_t(step.ConstantBegin) + step.ConstantLength;
  if (step.Width == 0) {
    char* after = PutRepeated(PutText(base + column, text), ' ', step.AtLeast);
    std::memcpy(after, from + column, size - column);
    base = after - column;
    return true;
  }
  if (text.size() + step.AtLeast > step.Width) return false;
  PutText(base + column, text);
  return true;
}

// PutLines for one prepared table, its steps known when it is compiled: no
// call and no loop step per field.
template <const auto& Table, typename Record = typename std::remove_cvref_t<decltype(Table)>::RecordType>
char* PutCompiledLines(char* out, const Record& record) {
  constexpr std::size_t size = Table.Template.size();
  std::memcpy(out, Table.Template.data(), size);
  char* base = out;
  // Each field with its step a constant: the field read and its column
  // are known here, not looked up.
  const auto put = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    constexpr PreparedStep<Record> kStep = Table.Steps[I];
    return PutIntoTemplate(base, Table.Template.data(), size, kStep, kStep.FieldOf(record));
  };
  const bool fits = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (put(std::integral_constant<std::size_t, I>{}) && ...);
  }(std::make_index_sequence<Table.Steps.size() - 1>{});
  return fits ? base + size : PutLinesByStep<Record>(out, Table, record);
}

// The table of parts Parts prepared, where LinesOf finds it.
template <const auto& Parts>
inline constexpr auto kPrepared = Prepare<Parts>();

}  // namespace line_table_detail

// The same bytes as PutParts over the table it was prepared from; writes at
// most table.MaxBytes. The template goes out whole and each field is copied
// into its column; a field of no width (unpadded) moves the rest of the
// template along by its length and blanks. A field too long for its column
// moves the rest of its line, which the template cannot show: that record
// is put step by step instead.
template <typename Record>
char* PutLines(char* out, const PreparedLines<Record>& table, const Record& record) {
  if (table.Put != nullptr) return table.Put(out, record);
  std::memcpy(out, table.Template, table.TemplateSize);
  char* base = out;
  for (const PreparedStep<Record>& step : table.Steps) {
    if (step.FieldOf == nullptr) break;
    if (!line_table_detail::PutIntoTemplate(base, table.Template, table.TemplateSize, step,
                                            step.FieldOf(record))) {
      return line_table_detail::PutLinesByStep(out, table, record);
    }
  }
  return base + table.TemplateSize;
}

// A table of parts prepared (as Prepare) and passed around as the reports
// do, with PutLines compiled for it: the same bytes, written without going
// through its steps one by one.
//
//   constexpr auto kLine = LinesOf<kTable>();  (kTable a constexpr array)
template <const auto& Parts>
constexpr auto LinesOf() {
  constexpr const auto& table = line_table_detail::kPrepared<Parts>;
  PreparedLines<typename std::remove_cvref_t<decltype(table)>::RecordType> lines = table;
  lines.Put = &line_table_detail::PutCompiledLines<line_table_detail::kPrepared<Parts>>;
  return lines;
}

}  // namespace reports
