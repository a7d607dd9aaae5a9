/*
 * Reads the header into a column-to-field table, then builds one database record per row, checks
 * it and hands it to the staged copies, while the plan collects faults, warnings and counts. The
 * stored codes and serial numbers are loaded once before the rows, and the maps of the file's own
 * codes and serials grow as rows pass, so a row is compared with the stored records and with the
 * rows before it. The first fault ends the staging but not the checking. PlanImport has to come
 * first: ApplyImport only commits what it staged.
 */
#include "tools/Import.h"

#include <map>
#include <optional>

#include "database/ReadPass.h"
#include "platform/Cp437Text.h"
#include "platform/Files.h"
#include "records/AddChecks.h"
#include "records/FieldValues.h"
#include "repair/DatabaseCheck.h"
#include "repair/FileRecords.h"
#include "tools/DataSetFiles.h"
#include "tools/FormulaGuard.h"
#include "tools/ImportValues.h"
#include "tools/RecordText.h"
#include "tools/TextMap.h"
#include "tools/TextEncoding.h"

namespace tools {

namespace {

using Record = std::vector<std::uint8_t>;

std::string Trimmed(const std::string& message) {
  const auto first = message.find_first_not_of(' ');
  const auto last = message.find_last_not_of(' ');
  return first == std::string::npos ? message : message.substr(first, last - first + 1);
}

// A code as two codes are alike: blanks around it dropped, in upper case.
std::string Alike(std::string_view code) {
  std::string out;
  for (char c : code) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return Trimmed(out);
}

// An index's key field or a check's field is found again by its offset, because ColumnOf is keyed
// by the address of a Field and a copy of the same field would not match.
const records::Field* FieldAtOffset(const records::DatabaseLayout& db, std::uint16_t offset) {
  for (const records::Field& field : db.Fields) {
    if (field.Offset == offset) return &field;
  }
  return nullptr;
}

const records::Field* FieldNamed(const records::DatabaseLayout& db, std::string_view name) {
  for (const records::Field& field : db.Fields) {
    if (field.Name == name) return &field;
  }
  return nullptr;
}

// Which field each column of the header fills (null: none).
struct Columns {
  std::vector<const records::Field*> ByColumn;
  std::map<const records::Field*, int> ColumnOf;  // 1-based
};

Columns MatchHeader(const records::DatabaseLayout& db, const CsvRows& rows, const ImportOptions& options,
                    ImportPlan& plan) {
  Columns columns;
  const std::vector<const records::Field*> fields = FormFields(db);
  const std::vector<std::string> names = rows.Cells(0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const records::Field* match = nullptr;
    for (const records::Field* field : fields) {
      if (MatchedName(field->Name) == MatchedName(names[i])) match = field;
    }
    const std::string where = "line " + std::to_string(rows.Line(0)) + ", column " + std::to_string(i + 1);
    if (match == nullptr && options.IgnoreUnknownColumns) {
      plan.IgnoredColumns.push_back("column " + std::to_string(i + 1) + " (\"" + names[i] + "\")");
    } else if (match == nullptr) {
      plan.Faults.Add(where + ": the " + db.Word + " records have no field \"" + names[i] + "\"",
                      "no field " + names[i]);
    } else if (columns.ColumnOf.count(match) != 0) {
      plan.Faults.Add(where + ": the column " + std::string(match->Name) + " is there twice",
                      "twice " + std::string(match->Name));
      match = nullptr;
    } else {
      columns.ColumnOf[match] = static_cast<int>(i + 1);
    }
    // Null entries are kept too: the index here is the cell's index in each row, and the size is
    // the number of values a row must have.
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

// The length of the UTF-8 character that starts with `lead` (1 for a byte
// that starts none, which the conversion then reports).
std::size_t CharacterLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// `utf8` as code page 437; with `transliterate`, a character that has no
// code there is written as the ASCII letters that stand for it, counted in
// `replaced`.
bool ToCp437(std::string_view utf8, bool transliterate, std::string& out, std::string& reason, long& replaced) {
  if (platform::Utf8ToCp437(utf8, out, reason)) return true;
  if (!transliterate) return false;
  std::string whole, one;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::string_view character =
        utf8.substr(i, std::min(CharacterLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i));
    i += character.size();
    if (platform::Utf8ToCp437(character, one, reason)) {
      whole += one;
      continue;
    }
    // Only a character without a code is spelled out. Broken UTF-8 still fails the value, with the
    // reason of that one character left in `reason`.
    const std::string ascii = reason.ends_with("has no code in code page 437") ? AsciiTransliteration(character) : "";
    if (ascii.empty()) return false;
    whole += ascii;
    ++replaced;
  }
  out = whole;
  return true;
}

// What the file says about the order of its slash dates, per column.
struct DateOrderEvidence {
  long Line = 0;
  std::string Value;
};

}  // namespace

// Bytes other than ASCII letters and digits are dropped, so "Serial-Number:" gives SERIALNUMBER,
// and a name of punctuation alone gives an empty string.
std::string MatchedName(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += c;
    }
  }
  return out;
}

const records::DatabaseLayout* DatabaseForHeader(const std::vector<std::string>& header) {
  const records::DatabaseLayout* found = nullptr;
  for (const records::DatabaseLayout* db : Databases()) {
    const records::Field& code = db->CodeIndex().KeyField;
    for (const std::string& name : header) {
      if (MatchedName(name) == MatchedName(code.Name)) {
        // A second match ends the search with null, whether it comes from another database or from
        // a repeated code column.
        if (found != nullptr) return nullptr;
        found = db;
      }
    }
  }
  return found;
}

ImportPlan PlanImport(const records::DatabaseLayout& db, const CsvRows& rows, const ImportOptions& options,
                      database::StagedDatabase* staged) {
  ImportPlan plan;
  const records::Field& codeField = *FieldAtOffset(db, db.CodeIndex().KeyField.Offset);
  const records::Field* serialField = FieldNamed(db, "SERIAL NUMBER");
  const Columns columns = MatchHeader(db, rows, options, plan);
  if (columns.ColumnOf.count(&codeField) == 0) {
    plan.Faults.Add("line " + std::to_string(rows.Line(0)) + ": the file has no column " +
                        std::string(codeField.Name),
                    "no code column");
  }
  // Past this point the code column is known to be there, which ColumnOf.at(&codeField) relies on,
  // and a file with a bad header never opens the staged copies.
  if (!plan.Faults.Empty()) return plan;

  // The codes stored now, exactly as the code index holds them, and what the
  // quality checks compare with.
  TextMap stored;       // code -> slot
  TextMap storedAlike;  // alike code -> the entry of the code in `stored`
  TextMap inFile;       // code -> line of its row
  // Alike code -> the entry in `inFile` of the code of the first good row
  // that has it (whose line is that row's: a code seen before fails).
  TextMap inFileAlike;
  // Serial number -> the code of its first record: its entry in `stored`
  // (even) or in `inFile` (odd).
  TextMap serialOwner;
  auto ownerCode = [&](std::int64_t owner) {
    // The lowest bit tells the map and the rest is the entry: owner 6 is entry 3 of `stored`,
    // owner 7 is entry 3 of `inFile`.
    const auto id = static_cast<TextMap::Id>(owner / 2);
    return owner % 2 == 0 ? stored.Key(id) : inFile.Key(id);
  };
  database::ForEachRecord(db, database::RecordOrder::kDataFile, [&](std::int32_t slot, const std::uint8_t* record) {
    const std::string code(records::FieldText(record, codeField));
    const TextMap::Id id = stored.Emplace(code, slot);
    storedAlike.Emplace(Alike(code), id);
    if (serialField != nullptr) {
      const std::string serial = Trimmed(std::string(records::FieldText(record, *serialField)));
      if (!serial.empty()) serialOwner.Emplace(serial, std::int64_t(id) * 2);
    }
  });
  std::map<const records::Field*, long> replacedIn;
  std::map<const records::Field*, DateOrderEvidence> otherOrder;
  Record record(static_cast<std::size_t>(db.RecordSize));
  Record before(record.size());
  // The stored records as they are before the import, read past the kit so
  // that it can write the staged copies meanwhile.
  std::optional<repair::FileRecords> storedRecords;
  // A row is updated only when Update is set and its code is in `stored`, so storedRecords has a
  // value wherever the loop uses it.
  if (options.Update && !stored.empty()) {
    std::string actual;  // a DOS copy may have another case
    storedRecords.emplace(platform::Files().Resolve(db.DataFileName, &actual) == 0 ? actual : db.DataFileName);
  }
  // If the copies cannot be started, the rows are still checked and the plan completed;
  // ApplyImport later refuses on StageError.
  if (staged != nullptr && !staged->Open(plan.StageError)) staged = nullptr;
  // The checks of Add in the program's order, with what each reports.
  struct Check {
    const records::AddCheck* Step;
    const records::Field* Field;
    std::string Message;
  };
  std::vector<Check> checks;
  for (const records::AddCheck& step : db.AddChecks) {
    checks.push_back({&step, FieldAtOffset(db, step.Checked.Offset), Trimmed(std::string(step.Message))});
  }
  std::string code, reason, typed, text, alike;
  // A quality finding: a warning, or with --strict a fault.
  auto finding = [&](std::string text, std::string kind) {
    // With Strict the row is not dropped: it goes on to the counts and the list, but the fault
    // added here keeps it and the later rows out of the staged copies.
    if (options.Strict) {
      plan.Faults.Add(std::move(text), std::move(kind));
    } else {
      plan.Warnings.Add(std::move(text) + " (--strict refuses it)", std::move(kind));
    }
  };

  // ColumnOf counts from 1, cells from 0.
  const std::size_t codeColumn = static_cast<std::size_t>(columns.ColumnOf.at(&codeField) - 1);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const long rowLine = rows.Line(r);
    const std::size_t cellCount = rows.CellCount(r);
    bool empty = true;
    // Tested before the number of values, so a line with a single empty cell is skipped instead of
    // reported. A cell holding one blank is not empty here.
    for (std::size_t c = 0; c < cellCount && empty; ++c) empty = rows.Cell(r, c).empty();
    if (empty) {
      ++plan.EmptyRows;
      continue;
    }
    // A row must have a value for each header column, ignored ones included; the loop over the
    // cells indexes ByColumn by cell without a further test.
    if (cellCount != columns.ByColumn.size()) {
      plan.Faults.Add("line " + std::to_string(rowLine) + ": " + std::to_string(cellCount) +
                          " values where the header has " + std::to_string(columns.ByColumn.size()) + " columns",
                      "value count");
      continue;
    }
    auto cellText = [&](std::size_t c) -> std::string_view {
      return options.FromSpreadsheetCsv ? WithoutFormulaGuard(rows.Cell(r, c)) : rows.Cell(r, c);
    };
    // The code first: it decides between a new record and an update.
    long ignored = 0;
    // A code that cannot be converted is not reported here: the loop over the cells converts it
    // again and reports it with its place. The count goes to `ignored` for the same reason, or its
    // characters would count twice.
    const bool codeReadable = ToCp437(cellText(codeColumn), options.Transliterate, code, reason, ignored);
    const TextMap::Id existing = codeReadable ? stored.Find(code) : TextMap::kNone;
    const bool isStored = existing != TextMap::kNone;
    const bool updating = options.Update && isStored;
    const auto storedSlot = isStored ? static_cast<std::int32_t>(stored.Value(existing)) : 0;
    if (updating) {
      const unsigned char* storedRecord = storedRecords->Record(storedSlot, db.RecordSize);
      if (storedRecords->Error() != 0) {
        plan.Faults.Add("line " + std::to_string(rowLine) + ": the stored record of " +
                            platform::Cp437ToUtf8(code) + " cannot be read",
                        "stored record unreadable");
        continue;
      }
      std::copy(storedRecord, storedRecord + record.size(), record.begin());
    } else {
      std::fill(record.begin(), record.end(), 0);
    }
    // Kept as it was before the row's values go in: the stored record for an update, zeros for a
    // new one. It supplies the old text of a field and shows at the end whether the row changed
    // anything.
    before = record;
    bool cellsGood = true;
    std::vector<std::string> changes;
    for (std::size_t c = 0; c < cellCount; ++c) {
      if (columns.ByColumn[c] == nullptr) continue;
      const records::Field& field = *columns.ByColumn[c];
      const bool isDate = records::KindOf(field) == records::ValueKind::kDate;
      typed.assign(cellText(c));
      if (isDate && !typed.empty()) {
        if (const auto slash = SlashDateOf(typed)) {
          const bool dayFirst = options.SlashDates == DateOrder::kDayFirst;
          // Remembers the first value of the column that makes a date only in the other order.
          // With month first, 25/12/2024 counts (25 is no month, 12 can be), while 25/30/2024 fits
          // neither order and does not.
          if ((dayFirst ? slash->Second : slash->First) > 12 && (dayFirst ? slash->First : slash->Second) <= 12 &&
              otherOrder.count(&field) == 0) {
            otherOrder[&field] = {rowLine, typed};
          }
          // The steps below see month first: 25/12/2024 becomes 12/25/2024.
          if (dayFirst) typed = DayAndMonthSwapped(typed);
        }
      }
      long replaced = 0;
      if (!ToCp437(typed, options.Transliterate, text, reason, replaced)) {
        // These two flags and the transliteration in ToCp437 depend on how the conversion words
        // the end of its reason; a change of that wording has to be made here too.
        plan.NotUtf8 = plan.NotUtf8 || reason.ends_with("not valid UTF-8");
        plan.NoCodePage437Code = plan.NoCodePage437Code || reason.ends_with("has no code in code page 437");
        plan.Faults.Add(Place(rowLine, columns, field) + ": " + reason,
                        std::string(field.Name) + ": " + reason);
        cellsGood = false;
        continue;
      }
      replacedIn[&field] += replaced;
      // Measured after conversion, one byte for a character, so a € transliterated as EUR takes
      // three places of the field.
      if (text.size() > field.MaxLength) {
        plan.Faults.Add(Place(rowLine, columns, field) + ": " + std::to_string(text.size()) +
                            " characters; the field holds at most " + std::to_string(field.MaxLength),
                        std::string(field.Name) + ": too long");
        cellsGood = false;
        continue;
      }
      // Read from `before`, so the view stays on the stored text when `record` is written below.
      const std::string_view old = records::FieldText(before.data(), field);
      // Leaves the stored text in the record. With 1200.00 stored and 1200 in the file, the field
      // stays as it is, and a row with no other change counts as unchanged.
      if (updating && !options.AcceptReformatted && OnlyWrittenOtherwise(field, old, text)) {
        plan.Reformatted.push_back(Place(rowLine, columns, field) + ": " + platform::Cp437ToUtf8(old) + " → " +
                                   platform::Cp437ToUtf8(text));
        continue;
      }
      if (!ReadableAsItsKind(field, text)) {
        const std::string what = isDate ? "a date" : "a cost";
        const std::string message = Place(rowLine, columns, field) + ": \"" + platform::Cp437ToUtf8(text) +
                                    "\" is not " + what + " the sync tables can read";
        if (options.StrictValues) {
          plan.Faults.Add(message, std::string(field.Name) + ": unreadable value");
          cellsGood = false;
          continue;
        }
        plan.Warnings.Add(message + " (kept as text; --strict-values refuses it)",
                          std::string(field.Name) + ": unreadable value");
      }
      records::SetFieldText(record.data(), field, text);
      if (options.ListRows && updating && old != text) {
        changes.push_back(std::string(field.Name) + ": " + platform::Cp437ToUtf8(old) + " → " +
                          platform::Cp437ToUtf8(text));
      }
    }
    // A row with a bad cell never reaches Added, Updated or `inFile`, so a later row with the same
    // code is not taken for its duplicate.
    if (!cellsGood) continue;

    // The checks of Add, in the program's order; the first failure counts.
    std::optional<std::string> failure;
    std::string failureKind;
    for (const Check& check : checks) {
      const records::AddCheck& step = *check.Step;
      const records::Field& field = *check.Field;
      const std::string& message = check.Message;
      // Looks at the finished record, not at the cells: in an update, a field without a column
      // passes or fails on its stored text.
      if (step.Kind == records::AddCheckKind::kNotEmpty && records::FieldText(record.data(), field).empty()) {
        failure = Place(rowLine, columns, field) + ": " + message;
      } else if (step.Kind == records::AddCheckKind::kCodeNotTaken) {
        // `inFile` does not hold this row yet, so a hit is an earlier row. That fails an update
        // too: two rows for one stored record would leave the result to their order.
        const TextMap::Id earlier = inFile.Find(code);
        if (earlier != TextMap::kNone) {
          failure = Place(rowLine, columns, field) + ": " + message + " (also on line " +
                    std::to_string(inFile.Value(earlier)) + ")";
        } else if (isStored && !updating) {
          failure = Place(rowLine, columns, field) + ": " + message +
                    (options.Update ? "" : " (stored already; --update changes the stored record)");
        }
      }
      if (failure) {
        failureKind = message;
        break;
      }
    }
    const TextMap::Id inFileId = inFile.Emplace(code, rowLine);
    if (failure) {
      plan.Faults.Add(*failure, failureKind);
      continue;
    }

    // What is probably a mistake, though Add would take it.
    alike = Alike(code);
    const TextMap::Id storedTwin = storedAlike.Find(alike);
    if (!isStored && storedTwin != TextMap::kNone) {
      finding(Place(rowLine, columns, codeField) + ": the code \"" + platform::Cp437ToUtf8(code) +
                  "\" differs from the stored " + platform::Cp437ToUtf8(stored.Key(static_cast<TextMap::Id>(storedAlike.Value(storedTwin)))) +
                  " only in case or blanks",
              "alike code");
    }
    const TextMap::Id fileTwinEntry = inFileAlike.Find(alike);
    const TextMap::Id fileTwin =
        fileTwinEntry == TextMap::kNone ? TextMap::kNone : static_cast<TextMap::Id>(inFileAlike.Value(fileTwinEntry));
    if (fileTwin != TextMap::kNone && inFile.Key(fileTwin) != code) {
      finding(Place(rowLine, columns, codeField) + ": the code \"" + platform::Cp437ToUtf8(code) +
                  "\" differs from " + platform::Cp437ToUtf8(inFile.Key(fileTwin)) + " (line " +
                  std::to_string(inFile.Value(fileTwin)) + ") only in case or blanks",
              "alike code");
    }
    // Entered after the search, and only by rows that passed the checks, so the twin named in a
    // finding is an earlier good row.
    inFileAlike.Emplace(alike, inFileId);
    if (serialField != nullptr) {
      const std::string serial = Trimmed(std::string(records::FieldText(record.data(), *serialField)));
      const TextMap::Id owner = serial.empty() ? TextMap::kNone : serialOwner.Find(serial);
      // Comparing codes, not records, lets an updated row keep its own serial number without a
      // finding.
      if (owner != TextMap::kNone && ownerCode(serialOwner.Value(owner)) != code) {
        finding(Place(rowLine, columns, *serialField) + ": " + platform::Cp437ToUtf8(serial) +
                    " is the serial number of " + platform::Cp437ToUtf8(ownerCode(serialOwner.Value(owner))) + " too",
                "serial number");
      } else if (!serial.empty()) {
        serialOwner.Emplace(serial, std::int64_t(inFileId) * 2 + 1);
      }
    }

    const std::string shownCode = options.ListRows ? platform::Cp437ToUtf8(code) : "";
    auto list = [&](const std::string& line) {
      if (options.ListRows) plan.RowLines.push_back(line);
    };
    // Once there is a fault nothing will be written: the rows are only
    // checked on.
    const bool staging = staged != nullptr && plan.Faults.Empty();
    if (!updating) {
      ++plan.Added;
      if (staging) staged->Add(record.data());
      list("+ " + shownCode);
    } else if (record == before) {
      ++plan.Unchanged;
      list("= " + shownCode);
    } else {
      ++plan.Updated;
      if (staging) staged->Update(storedSlot, record.data());
      for (const std::string& change : changes) list("~ " + shownCode + " " + change);
    }
  }

  // Goes through the form's fields instead of the maps, whose keys are addresses, so the messages
  // come in a fixed order.
  for (const records::Field* field : FormFields(db)) {
    const auto evidence = otherOrder.find(field);
    if (evidence != otherOrder.end()) {
      const bool dayFirst = options.SlashDates == DateOrder::kDayFirst;
      plan.Warnings.Add("line " + std::to_string(evidence->second.Line) + ", column " +
                            std::to_string(columns.ColumnOf.at(field)) + " (" + std::string(field->Name) +
                            "): " + evidence->second.Value + " puts the " + (dayFirst ? "month" : "day") +
                            " first; --date-order " + (dayFirst ? "mdy" : "dmy") +
                            " reads the slash dates of the file so",
                        std::string(field->Name) + ": date order");
    }
    const auto replaced = replacedIn.find(field);
    if (replaced != replacedIn.end() && replaced->second > 0) {
      plan.Transliterated.push_back(std::string(field->Name) + ": " + std::to_string(replaced->second));
    }
  }
  return plan;
}

bool ApplyImport(const ImportPlan& plan, database::StagedDatabase& staged, std::string& error) {
  // plan.Faults is not looked at here: the caller has to stop on faults first, since the staged
  // copies then hold only rows from before the first one.
  if (!plan.StageError.empty()) {
    error = plan.StageError;
    return false;
  }
  if (staged.Commit(error)) return true;
  if (staged.FailureCode() != 0) error += " (" + repair::DescribeCode(staged.FailureCode()) + ")";
  return false;
}

}  // namespace tools
