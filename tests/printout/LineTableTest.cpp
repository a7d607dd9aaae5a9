// The pieces every printed line is made of: the column rule, record marks,
// upper-casing in the report's buffer, numbers, the category code, line
// tables with their room bound, and the printer queue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Console.h"
#include "platform/InProcessRuns.h"
#include "platform/MemoryBackend.h"
#include "reports/Columns.h"
#include "reports/LineTable.h"
#include "reports/PrinterOutput.h"
#include "reports/SoftwareReports.h"
#include "records/HardwareRecord.h"

namespace printout_test {
namespace {

using records::HardwareRecord;
using reports::LinePart;
using P = reports::Parts<HardwareRecord>;

std::string Put(std::string_view field, int width, int atLeast) {
  char buffer[128];
  char* end = reports::PutPadded(buffer, field, width, atLeast);
  return std::string(buffer, end);
}

TEST(ColumnRule, FieldsArePaddedToTheirWidthButNeverBelowTheMinimum) {
  const struct {
    const char* field;
    int width, atLeast;
    const char* printed;
  } kCases[] = {
      {"abc", 6, 1, "abc   "},     {"abcde", 6, 1, "abcde "}, {"abcdef", 6, 1, "abcdef "},
      {"abcd", 6, 2, "abcd  "},    {"abcde", 6, 2, "abcde  "}, {"abcdefgh", 6, 3, "abcdefgh   "},
      {"", 4, 1, "    "},          {"abc", 0, 0, "abc"},      {"", 0, 0, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Put(c.field, c.width, c.atLeast), c.printed)
        << '"' << c.field << "\" " << c.width << " " << c.atLeast;
  }
}

// Texts of every length, the empty one too, go out whole and write nothing
// behind themselves.
TEST(ColumnRule, TextsOfEveryLengthAreCopiedExactly) {
  const std::string source = "The quick brown fox jumps over a lazy dog";
  for (std::size_t n = 0; n <= source.size(); ++n) {
    char buffer[64];
    std::memset(buffer, '\x7F', sizeof buffer);
    char* end = reports::PutText(buffer, std::string_view(source).substr(0, n));
    ASSERT_EQ(end, buffer + n);
    EXPECT_EQ(std::string(buffer, n), source.substr(0, n)) << n << " bytes";
    EXPECT_EQ(buffer[n], '\x7F') << n << " bytes";
  }
}

TEST(ColumnRule, NumbersInDecimalWithTheirSign) {
  const struct {
    std::int32_t value;
    const char* printed;
  } kCases[] = {{0, "0"}, {7, "7"}, {-12, "-12"}, {2147483647, "2147483647"},
                {-2147483647 - 1, "-2147483648"}};
  for (const auto& c : kCases) {
    char buffer[16];
    EXPECT_EQ(std::string(buffer, reports::PutNumber(buffer, c.value)), c.printed);
  }
}

records::LengthString<2> Mark(const char* text, int length) {
  records::LengthString<2> mark{};
  std::memcpy(mark.chars, text, 2);
  mark.length = static_cast<std::uint8_t>(length);
  return mark;
}

TEST(RecordMark, OnlyTheLetterAndABlankInEitherCase) {
  const struct {
    const char* chars;
    int length;
    bool hardware;
  } kCases[] = {{"H ", 2, true},  {"h ", 2, true},  {"H ", 1, false}, {"HH", 2, false},
                {" H", 2, false}, {"S ", 2, false}, {"X ", 2, false}, {"H ", 200, true}};
  for (const auto& c : kCases) {
    EXPECT_EQ(reports::MarkIs(Mark(c.chars, c.length), 'H'), c.hardware)
        << '"' << c.chars << "\" length " << c.length;
  }
  EXPECT_TRUE(reports::MarkIs(Mark("s ", 2), 'S'));
}

TEST(UpperCasedIs, LettersAToZOnlyAndOnlyWithinTheLengthTheFieldLeftAsItWas) {
  records::LengthString<8> field{};
  std::memcpy(field.chars, "aZ{m\x81" "1xy", 8);
  field.length = 6;
  const struct {
    std::string_view text;
    bool is;
  } kCases[] = {{"AZ{M\x81" "1", true}, {"aZ{m\x81" "1", false}, {"AZ{M\xA1" "1", false},
                {"AZ{M\x81" "1X", false}, {"AZ{M\x81", false}, {"", false}};
  for (const auto& c : kCases) EXPECT_EQ(reports::UpperCasedIs(field, c.text), c.is) << c.text;
  EXPECT_EQ(std::string(field.chars, 8), "aZ{m\x81" "1xy");
  EXPECT_EQ(field.length, 6);
  // A damaged length byte is taken as the field's size.
  field.length = 200;
  EXPECT_TRUE(reports::UpperCasedIs(field, "AZ{M\x81" "1XY"));
  records::LengthString<8> empty{};
  EXPECT_TRUE(reports::UpperCasedIs(empty, ""));
}

// Stepped from each start, the count reads as PutNumber writes its value:
// across a change of every digit, of the number of digits (twice in a row),
// and through 0.
TEST(DecimalCount, ReadsAsPutNumberAfterEveryStep) {
  constexpr std::int32_t kSteps = 1200;
  for (std::int32_t start : {0, 7, 98, 999, 123456789, -3, 2147483647 - kSteps}) {
    reports::DecimalCount count(start);
    for (std::int32_t value = start; value < start + kSteps; ++value) {
      char expected[12], shown[12];
      const std::string want(expected, reports::PutNumber(expected, value));
      EXPECT_EQ(std::string(shown, count.Put(shown)), want) << start;
      count.Next();
    }
  }
}

TEST(CategoryCode, LeadingBlanksSkippedAnythingElseNotANumberIsZero) {
  const struct {
    const char* code;
    int number;
  } kCases[] = {{"1", 1}, {" 2", 2}, {"08", 8}, {"", 0}, {"  ", 0}, {"x", 0}, {"1 ", 0},
                {"2x", 0}, {"9", 9}};
  for (const auto& c : kCases) {
    EXPECT_EQ(reports::CategoryNumber(c.code), c.number) << '"' << c.code << '"';
  }
}

// A table with every kind of part, fields shorter and longer than their
// columns.
constexpr LinePart<HardwareRecord> kTable[] = {
    P::Text("AB"), P::Repeat('-', 3), P::Field<&HardwareRecord::Dept>(20),
    P::Field<&HardwareRecord::Item>(10, 3), P::Unpadded<&HardwareRecord::DedicatedSystem>(),
    P::End(), P::Empty(2)};
constexpr auto kLine = reports::LinesOf<kTable>();

std::string PutTable(const HardwareRecord& record, std::size_t* written) {
  std::vector<char> room(kLine.MaxBytes + 64, '\x7F');
  char* end = reports::PutLines(room.data(), kLine, record);
  *written = static_cast<std::size_t>(end - room.data());
  return std::string(room.data(), end);
}

TEST(LineTable, PartsInOrderWithTheColumnRule) {
  HardwareRecord record{};
  record.Dept.assign("Finance");
  record.Item.assign("Laser printer");
  record.DedicatedSystem.assign("yes");
  std::size_t written = 0;
  EXPECT_EQ(PutTable(record, &written),
            "AB---Finance             Laser printer   yes\r\n\r\n\r\n");
}

// Whatever the record holds, even length bytes beyond their fields, a table
// writes no more than MaxBytes: the room reserved in the printer queue.
TEST(LineTable, NeverWritesMoreThanItsBound) {
  HardwareRecord full{};
  std::memset(&full, 'x', sizeof full);
  full.Dept.length = 15;
  full.Item.length = 55;
  full.DedicatedSystem.length = 3;
  HardwareRecord damaged = full;
  damaged.Dept.length = 255;
  damaged.Item.length = 200;
  damaged.DedicatedSystem.length = 4;

  std::size_t fullBytes = 0, damagedBytes = 0;
  std::string printedFull = PutTable(full, &fullBytes);
  std::string printedDamaged = PutTable(damaged, &damagedBytes);
  EXPECT_LE(fullBytes, kLine.MaxBytes);
  // A damaged length is taken as the field's size.
  EXPECT_EQ(printedDamaged, printedFull);
  EXPECT_EQ(printedFull.find('\x7F'), std::string::npos);
  EXPECT_EQ(printedFull.size(), 2 + 3 + (15 + 5) + (55 + 3) + 3 + 6u);
}

// The constant runs of a table are merged and each field follows its run
// under the column rule, for a table that starts and ends with constants,
// one that starts with a field and has two fields in a row, and one whose
// unpadded fields move the columns after them. The records have fields that
// are empty, fit their columns, are as long as they can be, fit them exactly,
// or are one byte too long. Nothing is written behind the line's end.
constexpr LinePart<HardwareRecord> kFieldsFirst[] = {
    P::Field<&HardwareRecord::Dept>(15, 2), P::Field<&HardwareRecord::Division>(15),
    P::Text(" $ "), P::Field<&HardwareRecord::TotalCost>(12)};
constexpr LinePart<HardwareRecord> kUnpaddedBetween[] = {
    P::Field<&HardwareRecord::Dept>(10), P::Unpadded<&HardwareRecord::DedicatedSystem>(),
    P::Text("|"), P::Field<&HardwareRecord::Division>(8, 2),
    P::Unpadded<&HardwareRecord::Item>(), P::Field<&HardwareRecord::RoomNumber>(7), P::End()};

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
std::string Xs(int n) { return std::string(static_cast<std::size_t>(n), 'x'); }

TEST(LineTable, TablesOfEveryShapeFollowTheColumnRule) {
  enum { kEmpty, kFitting, kLongest, kExact, kOneTooLong };
  std::vector<HardwareRecord> records(5);
  records[kFitting].Dept.assign("Finance");
  records[kFitting].Division.assign("Audit");
  records[kFitting].Item.assign("Laser printer");
  records[kFitting].TotalCost.assign("1200.00");
  std::memset(&records[kLongest], 'x', sizeof records[kLongest]);  // lengths beyond the fields
  records[kExact].Dept.assign("Sales");
  records[kExact].DedicatedSystem.assign("YES");
  records[kExact].Division.assign("Ops-12");  // 6 + 2 blanks: exactly its column of 8
  records[kExact].Item.assign("Desk");
  records[kExact].RoomNumber.assign("R4");
  records[kOneTooLong] = records[kExact];
  records[kOneTooLong].Division.assign("Ops-123");
  constexpr auto kFieldsFirstLine = reports::LinesOf<kFieldsFirst>();
  constexpr auto kUnpaddedLine = reports::LinesOf<kUnpaddedBetween>();
  const std::string kEnds = "\r\n\r\n\r\n";
  const struct {
    reports::LineTable<HardwareRecord> line;
    int record;
    std::string printed;
  } kCases[] = {
      {kLine, kEmpty, "AB---" + Blanks(20 + 10) + kEnds},
      {kLine, kFitting, "AB---Finance" + Blanks(13) + "Laser printer" + Blanks(3) + kEnds},
      {kLine, kLongest, "AB---" + Xs(15) + Blanks(5) + Xs(55) + Blanks(3) + Xs(3) + kEnds},
      {kLine, kExact, "AB---Sales" + Blanks(15) + "Desk" + Blanks(6) + "YES" + kEnds},
      {kFieldsFirstLine, kEmpty, Blanks(15 + 15) + " $ " + Blanks(12)},
      {kFieldsFirstLine, kFitting, "Finance" + Blanks(8) + "Audit" + Blanks(10) + " $ 1200.00" +
                                       Blanks(5)},
      {kFieldsFirstLine, kLongest, Xs(15) + Blanks(2) + Xs(15) + Blanks(1) + " $ " + Xs(10) +
                                       Blanks(2)},
      {kFieldsFirstLine, kExact, "Sales" + Blanks(10) + "Ops-12" + Blanks(9) + " $ " + Blanks(12)},
      {kFieldsFirstLine, kOneTooLong, "Sales" + Blanks(10) + "Ops-123" + Blanks(8) + " $ " +
                                          Blanks(12)},
      {kUnpaddedLine, kEmpty, Blanks(10) + "|" + Blanks(8) + Blanks(7) + "\r\n"},
      {kUnpaddedLine, kFitting, "Finance" + Blanks(3) + "|Audit" + Blanks(3) + "Laser printer" +
                                    Blanks(7) + "\r\n"},
      {kUnpaddedLine, kLongest, Xs(15) + Blanks(1) + Xs(3) + "|" + Xs(15) + Blanks(2) + Xs(55) +
                                    Xs(5) + Blanks(2) + "\r\n"},
      {kUnpaddedLine, kExact, "Sales" + Blanks(5) + "YES|Ops-12" + Blanks(2) + "DeskR4" +
                                  Blanks(5) + "\r\n"},
      {kUnpaddedLine, kOneTooLong, "Sales" + Blanks(5) + "YES|Ops-123" + Blanks(2) + "DeskR4" +
                                       Blanks(5) + "\r\n"},
  };
  for (const auto& c : kCases) {
    std::vector<char> room(c.line.MaxBytes + 16, '\x7F');
    char* end = reports::PutLines(room.data(), c.line, records[c.record]);
    const std::size_t written = static_cast<std::size_t>(end - room.data());
    EXPECT_EQ(std::string(room.data(), end), c.printed) << "record " << c.record;
    EXPECT_LE(written, c.line.MaxBytes) << "record " << c.record;
    EXPECT_EQ(std::string(end, room.data() + room.size()),
              std::string(room.size() - written, '\x7F'))
        << "record " << c.record;
  }
}

class PrinterQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseBackend(&backend_);
    platform::ClearHaltHooks();
    reports::DiscardPrinterQueue();
  }
  void TearDown() override { reports::DiscardPrinterQueue(); }
  platform::MemoryBackend backend_;
};

// A piece larger than the queue moves what was queued before it along.
TEST_F(PrinterQueue, LargePieceKeepsWhatWasQueuedBefore) {
  reports::SendToPrinter(std::string_view("\x1B\x0F", 2));
  const std::size_t kLarge = 3 * reports::kPrinterPieceBytes;
  char* out = reports::PrinterSpace(kLarge);
  std::memset(out, 'x', kLarge);
  reports::PrinterCommit(out + kLarge);
  reports::SendToPrinter("\r\n");
  reports::FlushPrinter();
  EXPECT_EQ(backend_.PrinterBytes(), "\x1B\x0F" + std::string(kLarge, 'x') + "\r\n");
}

// Every write but those that empty the queue (a report's end) ends where the
// printed output reaches a multiple of the piece size; nothing is lost or
// reordered on the way.
TEST_F(PrinterQueue, PiecesEndOnMultiplesOfThePieceSize) {
  struct WriteSizes : platform::MemoryBackend {
    int PrinterWrite(std::string_view bytes) override {
      ends.push_back((ends.empty() ? 0 : ends.back()) + bytes.size());
      return MemoryBackend::PrinterWrite(bytes);
    }
    std::vector<std::size_t> ends;
  } printer;
  platform::UseBackend(&printer);
  const std::size_t kPiece = reports::kPrinterPieceBytes;
  std::string expected;
  auto queue = [&](std::size_t bytes, char c) {
    char* out = reports::PrinterSpace(bytes);
    std::memset(out, c, bytes);
    reports::PrinterCommit(out + bytes);
    expected.append(bytes, c);
  };
  for (int line = 0; line < 1000; ++line) queue(997, static_cast<char>('a' + line % 26));
  reports::FlushPrinter();  // the end of a report: 997,000 bytes in all
  queue(3 * kPiece + 5, 'L');  // a piece larger than the queue
  for (int line = 0; line < 300; ++line) queue(1500, '-');
  reports::FlushPrinter();
  EXPECT_EQ(printer.PrinterBytes(), expected);
  // The large piece goes out up to the last multiple it reaches (6), the
  // rest of it with the lines behind it.
  const std::vector<std::size_t> kEnds = {kPiece,     2 * kPiece, 3 * kPiece,     997000,
                                          6 * kPiece, 7 * kPiece, 8 * kPiece, expected.size()};
  EXPECT_EQ(printer.ends, kEnds);
  platform::UseBackend(&backend_);
}

// Bytes the printer refused are reported once; the halt path that follows
// does not send them again.
TEST_F(PrinterQueue, RefusedBytesAreNotSentAgainOnTheWayOut) {
  reports::SendToPrinter("PAGE 1\r\n");
  backend_.FailPrinterWrites(160);
  EXPECT_THROW(reports::FlushPrinter(), platform::Halted);
  backend_.FailPrinterWrites(0);
  reports::FlushPrinterQuietly();
  EXPECT_EQ(backend_.PrinterBytes(), "");
  reports::SendToPrinter("next");
  reports::FlushPrinter();
  EXPECT_EQ(backend_.PrinterBytes(), "next");
}

}  // namespace
}  // namespace printout_test
