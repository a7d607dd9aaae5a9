// The CSV lines export writes: CsvLineWriter gives, record after record
// through one writer, what the cells written one by one give (each field
// as UTF-8, the formula guard's apostrophe where it belongs, quoted where
// it must be) for fields that are plain, that need quotes, that hold code
// page 437 letters, that start like a formula, in any order on the line,
// with and without the spreadsheet's guard.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "records/DatabaseLayout.h"
#include "tools/FormulaGuard.h"
#include "tools/RecordText.h"

namespace {

using Record = std::vector<std::uint8_t>;

// The line as its cells give it one by one.
std::string CellByCell(const records::DatabaseLayout& db, const std::uint8_t* record, bool forSpreadsheet) {
  std::vector<std::string> cells;
  for (const records::Field* field : tools::FormFields(db)) {
    cells.push_back(tools::FieldUtf8(record, *field));
    if (tools::NeedsFormulaGuard(cells.back(), forSpreadsheet)) cells.back().insert(0, 1, '\'');
  }
  std::string line;
  tools::AppendCsvLine(line, cells);
  return line;
}

TEST(CsvLineWriter, WritesWhatTheCellsOneByOneGive) {
  // Values in code page 437, as records hold them.
  const std::vector<std::string> values = {
      "",           "Orchard Works", "Wren, Hale & Co", "the \"Kestrel\" unit", "Caf\x82 Lumen",  // é
      "=SUM(A1)",   "-5",            "'=1+1",           "+44 20",               "@home",
      "'plain",     "12/07/23",      "\xAB\xAC",  // ½ ¼
  };
  for (const records::DatabaseLayout* db : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    const std::vector<const records::Field*> fields = tools::FormFields(*db);
    for (const bool forSpreadsheet : {false, true}) {
      SCOPED_TRACE(std::string(db->Word) + (forSpreadsheet ? ", for a spreadsheet" : ""));
      tools::CsvLineWriter writer(*db, forSpreadsheet);
      std::string written, expected;
      // Each value in every field, the others rotating through the rest, so
      // that each kind of field comes first, last and after each other kind.
      for (std::size_t shift = 0; shift < values.size(); ++shift) {
        Record record(static_cast<std::size_t>(db->RecordSize), 0);
        for (std::size_t f = 0; f < fields.size(); ++f) {
          records::SetFieldText(record.data(), *fields[f], values[(f + shift) % values.size()]);
        }
        writer.Append(written, record.data());
        expected += CellByCell(*db, record.data(), forSpreadsheet);
        EXPECT_EQ(tools::CsvLine(*db, record.data(), forSpreadsheet), CellByCell(*db, record.data(), forSpreadsheet));
      }
      EXPECT_EQ(written, expected);
    }
  }
}

TEST(CsvLineWriter, QuotesAndGuardsAsExportDoes) {
  const records::DatabaseLayout& db = records::SoftwareLayout();
  const std::vector<const records::Field*> fields = tools::FormFields(db);
  Record record(static_cast<std::size_t>(db.RecordSize), 0);
  records::SetFieldText(record.data(), *fields[0], "=1,2");
  records::SetFieldText(record.data(), *fields[1], "Caf\x82");
  std::string line;
  tools::CsvLineWriter(db, true).Append(line, record.data());
  EXPECT_EQ(line, "\"'=1,2\",Caf\xC3\xA9" + std::string(fields.size() - 2, ',') + "\r\n");
}

}  // namespace
