/*
 * Takes new records from the form in two nested loops: the inner one edits a record until it
 * passes the layout's checks or Esc is pressed, the outer one stores it and starts a blank one.
 */
#include "entry/AddRecords.h"

#include <cstdint>
#include <string>

#include "entry/ErrorLine.h"
#include "entry/Form.h"
#include "entry/KeyLegend.h"
#include "entry/ProgramState.h"
#include "records/AddChecks.h"
#include "toolkit/Keys.h"

namespace entry {

namespace {

bool Passes(const records::AddCheck& check, const RecordBuffer& record) {
  std::string text = FieldText(record, check.Checked);
  switch (check.Kind) {
    case records::AddCheckKind::kNotEmpty:
      return !text.empty();
    case records::AddCheckKind::kCodeNotTaken:
      return !State().Db.CodeTaken(text);
  }
  // A Kind the switch does not name counts as failed, so the record is not stored.
  return false;
}

void StoreNewRecord(RecordBuffer& record) {
  std::int32_t number = 0;
  State().Db.Add(record.data(), number);
}

}  // namespace

bool ValidateNewRecord(const RecordBuffer& record, int& firstIndex) {
  for (const records::AddCheck& check : Config().Layout->AddChecks) {
    if (Passes(check, record)) continue;
    ShowError(State().FormWindow, std::string(check.Message), true);
    firstIndex = check.FirstIndexAfterFailure;
    return false;
  }
  return true;
}

void AddRecords() {
  ShowKeyLegend();
  std::uint8_t lastKey = 0;
  do {
    RecordBuffer record{};
    int firstIndex = 0;
    bool ok = false;
    do {
      EditRecord(record, firstIndex, lastKey);
      // Esc skips the checks, so leaving shows no message; after a failed check the same record is
      // edited again from the firstIndex it set.
      if (lastKey != toolkit::kEsc) ok = ValidateNewRecord(record, firstIndex);
    } while (!ok && lastKey != toolkit::kEsc);
    if (lastKey != toolkit::kEsc) StoreNewRecord(record);
    ShowStatusLine();
    ClearFormFields();
  } while (lastKey != toolkit::kEsc);
}

}  // namespace entry
