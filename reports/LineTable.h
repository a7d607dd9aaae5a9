// Printed lines described as data. A full-record page or a listing's detail
// line is a constant table of parts, in the order printed: literal texts,
// runs of one character, fields of the record under the column rule, and
// line ends. LinesOf makes a table into a LineTable, and PutLines prints that
// for one record into room of at least its MaxBytes.
//
//   using P = Parts<SoftwareRecord>;
//   constexpr LinePart<SoftwareRecord> kTable[] = {
//       P::Text("DEPARTMENT NAME: "), P::Field<&SoftwareRecord::Dept>(15), P::End()};
//   constexpr auto kLine = LinesOf<kTable>();
//   PrinterCommit(PutLines(PrinterSpace(kLine.MaxBytes), kLine, record));
//
// There is one way to print a table, and it is compiled for each table: the
// parts between two fields are merged into one run of constant bytes when
// the program is built, and each run and each field's column is a constant
// of the code that prints the table. A line is then one copy of a known size
// per run and one copy per field. Going through the table while printing
// costs more than the bytes it copies: over 100,000 hardware and 100,000
// software records the eight reports took 0.27 s stepping over the parts and
// 0.19 s over the merged runs, against 0.16 s compiled (cat of the same
// input and output 0.15 s).
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "reports/Columns.h"

namespace reports {

template <typename Record>
struct LinePart {
  using RecordType = Record;
  enum class Kind { kText, kRepeat, kField, kLineEnds };
  Kind What;
  std::string_view Text;                       // kText
  char Repeated;                               // kRepeat: this character Count times
  std::string_view (*FieldOf)(const Record&);  // kField
  int MaxLength;                               // kField: the field's largest length
  int Width;                                   // kField: column width (0 and 0: unpadded)
  int AtLeast;                                 // kField: fewest blanks after the field
  int Count;                                   // kRepeat, kLineEnds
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
    return {Kind::kRepeat, {}, c, nullptr, 0, 0, 0, count};
  }
  // The field padded to `width` with at least `atLeast` blanks.
  template <auto Member>
  static constexpr Part Field(int width, int atLeast = 1) {
    return {Kind::kField, {}, '\0', &line_table_detail::MemberText<Member>,
            line_table_detail::kMaxLengthOf<Member>, width, atLeast, 0};
  }
  // The field followed by nothing.
  template <auto Member>
  static constexpr Part Unpadded() {
    return {Kind::kField, {}, '\0', &line_table_detail::MemberText<Member>,
            line_table_detail::kMaxLengthOf<Member>, 0, 0, 0};
  }
  // Ends the current line.
  static constexpr Part End() { return {Kind::kLineEnds, {}, '\0', nullptr, 0, 0, 0, 1}; }
  // `count` empty lines.
  static constexpr Part Empty(int count) {
    return {Kind::kLineEnds, {}, '\0', nullptr, 0, 0, 0, count};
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

// A table of parts made ready to print (LinesOf), as the reports pass it
// around whatever its size.
template <typename Record>
struct LineTable {
  char* (*Put)(char* out, const Record& record);
  std::size_t MaxBytes;  // the most Put writes, whatever the record holds
};

// The table's lines for one record at `out`, which has room for
// table.MaxBytes; returns the end of what was written.
template <typename Record>
char* PutLines(char* out, const LineTable<Record>& table, const Record& record) {
  return table.Put(out, record);
}

namespace line_table_detail {

// The record type of a table of parts (a constexpr array).
template <const auto& Table>
using TableRecord = typename std::remove_cvref_t<decltype(Table[0])>::RecordType;

// The most bytes a part prints: a field takes its largest length and, after
// it, the larger of its width and its fewest blanks.
template <typename Record>
constexpr std::size_t MaxBytesOf(const LinePart<Record>& part) {
  using Kind = typename LinePart<Record>::Kind;
  switch (part.What) {
    case Kind::kText: return part.Text.size();
    case Kind::kRepeat: return static_cast<std::size_t>(part.Count);
    case Kind::kField:
      return static_cast<std::size_t>(part.MaxLength + (part.Width > part.AtLeast ? part.Width
                                                                                  : part.AtLeast));
    case Kind::kLineEnds: return 2u * static_cast<std::size_t>(part.Count);
  }
  return 0;
}

// A run of constant parts merged into bytes, and the field that follows it
// (none after the last run).
template <typename Record>
struct Run {
  std::size_t Begin = 0;  // in Runs::Bytes
  std::size_t Length = 0;
  std::string_view (*FieldOf)(const Record&) = nullptr;
  int Width = 0;
  int AtLeast = 0;
};

template <typename Record, std::size_t RunCount, std::size_t ConstantBytes>
struct Runs {
  std::array<char, ConstantBytes> Bytes{};
  std::array<Run<Record>, RunCount> Each{};
  std::size_t MaxBytes = 0;
};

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
    if (part.What != LinePart<Record>::Kind::kField) bytes += MaxBytesOf(part);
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

template <const auto& Table>
constexpr auto MergeRuns() {
  using Record = TableRecord<Table>;
  constexpr std::span<const LinePart<Record>> parts(Table);
  Runs<Record, FieldCount(parts) + 1, ConstantBytes(parts)> runs{};
  std::size_t at = 0;
  std::size_t run = 0;
  for (const LinePart<Record>& part : parts) {
    runs.MaxBytes += MaxBytesOf(part);
    if (part.What != LinePart<Record>::Kind::kField) {
      PutConstant(runs.Bytes.data(), at, part);
      continue;
    }
    Run<Record>& ending = runs.Each[run++];
    ending.Length = at - ending.Begin;
    ending.FieldOf = part.FieldOf;
    ending.Width = part.Width;
    ending.AtLeast = part.AtLeast;
    runs.Each[run].Begin = at;
  }
  runs.Each[run].Length = at - runs.Each[run].Begin;
  return runs;
}

template <const auto& Table>
inline constexpr auto kRuns = MergeRuns<Table>();

// The table printed for one record: each run and each field by the column
// rule, the loop over them unrolled.
template <const auto& Table>
char* PutRuns(char* out, const TableRecord<Table>& record) {
  constexpr const auto& runs = kRuns<Table>;
  const auto put = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    constexpr Run<TableRecord<Table>> kRun = runs.Each[I];
    if constexpr (kRun.Length > 0) {  // none between two fields
      out = PutText(out, std::string_view(runs.Bytes.data() + kRun.Begin, kRun.Length));
    }
    if constexpr (I + 1 < runs.Each.size()) {  // no field after the last run
      out = PutPadded(out, kRun.FieldOf(record), kRun.Width, kRun.AtLeast);
    }
  };
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (put(std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<runs.Each.size()>{});
  return out;
}

}  // namespace line_table_detail

// constexpr auto kLine = LinesOf<kTable>();  (kTable a constexpr array of parts)
template <const auto& Table>
constexpr LineTable<line_table_detail::TableRecord<Table>> LinesOf() {
  return {&line_table_detail::PutRuns<Table>, line_table_detail::kRuns<Table>.MaxBytes};
}

}  // namespace reports
