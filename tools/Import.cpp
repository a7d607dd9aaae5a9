#include "tools/Import.h"

#include <map>
#include <optional>

#include "database/Database.h"
#include "database/ReadPass.h"
#include "keyed/Keyed.h"
#include "platform/Files.h"
#include "tools/Backup.h"
#include "platform/Cp437Text.h"
#include "tools/DataSetFiles.h"
#include "tools/RecordText.h"
#include "records/AddChecks.h"

namespace tools {

namespace {

using Record = std::vector<std::uint8_t>;

// A column name as matched: case and blanks ignored.
std::string Normalized(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == ' ' || c == '\t') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

std::string Trimmed(const std::string& message) {
  const auto first = message.find_first_not_of(' ');
  const auto last = message.find_last_not_of(' ');
  return first == std::string::npos ? message : message.substr(first, last - first + 1);
}

const records::Field* FieldAtOffset(const records::DatabaseLayout& db, std::uint16_t offset) {
  for (const records::Field& field : db.Fields) {
    if (field.Offset == offset) return &field;
  }
  return nullptr;
}

// Which field each column of the header fills (null: none, reported).
struct Columns {
  std::vector<const records::Field*> ByColumn;
  std::map<const records::Field*, int> ColumnOf;  // 1-based
};

Columns MatchHeader(const records::DatabaseLayout& db, const CsvRow& header, std::vector<std::string>& problems) {
  Columns columns;
  const std::vector<const records::Field*> fields = FormFields(db);
  for (std::size_t i = 0; i < header.Cells.size(); ++i) {
    const records::Field* match = nullptr;
    for (const records::Field* field : fields) {
      if (Normalized(field->Name) == Normalized(header.Cells[i])) match = field;
    }
    const std::string where = "line " + std::to_string(header.Line) + ", column " + std::to_string(i + 1);
    if (match == nullptr) {
      problems.push_back(where + ": the " + db.Word + " records have no field \"" +
                         header.Cells[i] + "\"");
    } else if (columns.ColumnOf.count(match) != 0) {
      problems.push_back(where + ": the column " + std::string(match->Name) + " is there twice");
    } else {
      columns.ColumnOf[match] = static_cast<int>(i + 1);
    }
    columns.ByColumn.push_back(match);
  }
  return columns;
}

std::string Place(long line, const Columns& columns, const records::Field& field) {
  auto it = columns.ColumnOf.find(&field);
  std::string place = "line " + std::to_string(line);
  if (it != columns.ColumnOf.end()) place += ", column " + std::to_string(it->second);
  return place + " (" + std::string(field.Name) + ")";
}

}  // namespace

const records::DatabaseLayout* DatabaseForHeader(const std::vector<std::string>& header) {
  const records::DatabaseLayout* found = nullptr;
  for (const records::DatabaseLayout* db : Databases()) {
    const records::Field& code = db->CodeIndex().KeyField;
    for (const std::string& name : header) {
      if (Normalized(name) == Normalized(code.Name)) {
        if (found != nullptr) return nullptr;
        found = db;
      }
    }
  }
  return found;
}

ImportPlan PlanImport(const records::DatabaseLayout& db, const std::vector<CsvRow>& rows, bool update) {
  ImportPlan plan;
  const records::Field& codeField = *FieldAtOffset(db, db.CodeIndex().KeyField.Offset);
  const Columns columns = MatchHeader(db, rows.front(), plan.Problems);
  if (columns.ColumnOf.count(&codeField) == 0) {
    plan.Problems.push_back("line " + std::to_string(rows.front().Line) + ": the file has no column " +
                            std::string(codeField.Name));
  }
  if (!plan.Problems.empty()) return plan;

  // The codes stored now, exactly as the code index holds them.
  std::map<std::string, std::int32_t> stored;
  database::ForEachRecord(db, database::RecordOrder::kDataFile, [&](std::int32_t slot, const std::uint8_t* record) {
    stored.emplace(std::string(records::FieldText(record, codeField)), slot);
  });
  std::map<std::string, long> inFile;  // code -> line of its row
  Record record(static_cast<std::size_t>(db.RecordSize));
  database::Database files(db);
  if (update && !stored.empty()) {
    keyed::SetReadOnly(true);
    files.OpenData();
  }

  for (std::size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    const std::string line = "line " + std::to_string(row.Line);
    if (row.Cells.size() != columns.ByColumn.size()) {
      plan.Problems.push_back(line + ": " + std::to_string(row.Cells.size()) + " values where the header has " +
                              std::to_string(columns.ByColumn.size()) + " columns");
      continue;
    }
    // The code first: it decides between a new record and an update.
    std::string code, reason;
    const std::string& codeCell = row.Cells[static_cast<std::size_t>(columns.ColumnOf.at(&codeField) - 1)];
    const bool codeReadable = platform::Utf8ToCp437(codeCell, code, reason);
    const auto existing = codeReadable ? stored.find(code) : stored.end();
    const bool updating = update && existing != stored.end();
    if (updating) {
      keyed::GetRec(files.Data(), existing->second, record.data());
    } else {
      std::fill(record.begin(), record.end(), 0);
    }
    bool cellsGood = true;
    for (std::size_t c = 0; c < row.Cells.size(); ++c) {
      const records::Field& field = *columns.ByColumn[c];
      std::string text;
      if (!platform::Utf8ToCp437(row.Cells[c], text, reason)) {
        plan.Problems.push_back(Place(row.Line, columns, field) + ": " + reason);
        cellsGood = false;
      } else if (text.size() > field.MaxLength) {
        plan.Problems.push_back(Place(row.Line, columns, field) + ": " + std::to_string(text.size()) +
                                " characters; the field holds at most " + std::to_string(field.MaxLength));
        cellsGood = false;
      } else {
        records::SetFieldText(record.data(), field, text);
      }
    }
    if (!cellsGood) continue;

    // The checks of Add, in the program's order; the first failure counts.
    std::optional<std::string> failure;
    for (const records::AddCheck& step : db.AddChecks) {
      const records::Field& field = *FieldAtOffset(db, step.Checked.Offset);
      if (step.Kind == records::AddCheckKind::kNotEmpty && records::FieldText(record.data(), field).empty()) {
        failure = Place(row.Line, columns, field) + ": " + Trimmed(std::string(step.Message));
      } else if (step.Kind == records::AddCheckKind::kCodeNotTaken) {
        const auto earlier = inFile.find(code);
        if (earlier != inFile.end()) {
          failure = Place(row.Line, columns, field) + ": " + Trimmed(std::string(step.Message)) + " (also on line " +
                    std::to_string(earlier->second) + ")";
        } else if (existing != stored.end() && !updating) {
          failure = Place(row.Line, columns, field) + ": " + Trimmed(std::string(step.Message)) +
                    (update ? "" : " (stored already; --update changes the stored record)");
        }
      }
      if (failure) break;
    }
    inFile.emplace(code, row.Line);
    if (failure) {
      plan.Problems.push_back(*failure);
      continue;
    }
    if (updating) {
      plan.Updates.push_back({existing->second, record});
    } else {
      plan.Adds.push_back(record);
    }
  }
  files.Close();
  keyed::SetReadOnly(false);
  return plan;
}

bool ApplyImport(const records::DatabaseLayout& db, const ImportPlan& plan, std::string& error) {
  return database::ApplyStaged(db, plan, CopyFileCommitted, error);
}

}  // namespace tools
