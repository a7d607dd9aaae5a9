// qel search TEXT: every record in use of both databases holding TEXT, the
// records whose code is exactly TEXT first: a code read off a label by a
// scanner is the record wanted, not one of those that merely mention it.
#include <CLI/CLI.hpp>
#include <iostream>

#include "database/ReadPass.h"
#include "qel/Commands.h"
#include "platform/Cp437Text.h"
#include "tools/DataSetFiles.h"
#include "tools/RecordText.h"
#include "tools/Search.h"

namespace qel {

namespace {

struct SearchOptions {
  std::string Text;
  bool Csv = false;
};

// The columns of --csv: DATABASE, then every form field of either database
// by name, the software fields first.
std::vector<std::string> CsvColumns() {
  std::vector<std::string> columns{"DATABASE"};
  for (const records::DatabaseLayout* db : tools::Databases()) {
    for (const records::Field* field : tools::FormFields(*db)) {
      if (std::find(columns.begin(), columns.end(), field->Name) == columns.end()) columns.emplace_back(field->Name);
    }
  }
  return columns;
}

int RunSearch(const SearchOptions& options) {
  if (options.Text.empty()) {
    std::cerr << "qel search: the text to find is empty (every record would match)\n";
    return kRefused;
  }
  std::string needle, reason;
  if (!platform::Utf8ToCp437(options.Text, needle, reason)) {
    std::cerr << "qel search: no record can hold the text: " << reason << "\n";
    return kNothing;
  }
  if (tools::RefuseWhileReplacing("qel search") || tools::RefuseNonFiles("qel search")) return kRefused;
  const std::vector<std::string> columns = CsvColumns();
  std::string out;
  if (options.Csv) tools::AppendCsvLine(out, columns);
  long found = 0;
  auto emit = [&](const records::DatabaseLayout& db, const std::uint8_t* record, const records::Field& matched) {
    ++found;
    if (options.Csv) {
      std::vector<std::string> cells(columns.size());
      cells[0] = db.Word;
      for (const records::Field* field : tools::FormFields(db)) {
        const auto at = std::find(columns.begin(), columns.end(), field->Name) - columns.begin();
        cells[static_cast<std::size_t>(at)] = tools::FieldUtf8(record, *field);
      }
      tools::AppendCsvLine(out, cells);
    } else {
      out += db.Word + "  " + tools::FieldUtf8(record, db.CodeIndex().KeyField) + "  " +
             tools::FieldUtf8(record, db.NameIndex().KeyField) + "  " + std::string(matched.Name) + ": " +
             tools::FieldUtf8(record, matched) + "\n";
    }
    if (out.size() > (1 << 16)) {
      std::cout << out;
      out.clear();
    }
  };
  // One pass for the exact codes, then the search, which leaves them out:
  // two reads of the files rather than holding every hit until the end.
  auto exactCode = [&](const records::DatabaseLayout& db, const std::uint8_t* record) {
    return records::FieldText(record, db.CodeIndex().KeyField) == needle;
  };
  for (const records::DatabaseLayout* db : tools::Databases()) {
    database::ForEachRecord(*db, database::RecordOrder::kDataFile, [&](std::int32_t, const std::uint8_t* record) {
      if (exactCode(*db, record)) emit(*db, record, db->CodeIndex().KeyField);
    });
  }
  for (const records::DatabaseLayout* db : tools::Databases()) {
    tools::SearchDatabase(*db, needle, [&](const tools::SearchHit& hit) {
      if (!exactCode(*db, hit.Record)) emit(*db, hit.Record, *hit.Matched);
    });
  }
  std::cout << out;
  if (found == 0 && !options.Csv) std::cerr << "qel search: no record holds \"" << options.Text << "\"\n";
  return found > 0 ? kDone : kNothing;
}

}  // namespace

Runner SetupSearch(CLI::App& app) {
  auto options = std::make_shared<SearchOptions>();
  app.add_option("TEXT", options->Text, "The text to find in any field (case ignored)")->required();
  app.add_flag("--csv", options->Csv, "The whole records as CSV, with a DATABASE column first");
  return [options] { return RunSearch(*options); };
}

}  // namespace qel
