/*
 * Runs the main menu's Add: a blank record is edited until it passes the configured checks, then
 * written to the data file and entered in the code, name and ASDP indexes. Esc, carried in
 * lastKey, ends both loops and drops the record being edited.
 */
#include "entry/AddRecords.h"

#include <cstdint>
#include <string>

#include "entry/Database.h"
#include "entry/ErrorLine.h"
#include "entry/Form.h"
#include "entry/IndexKeys.h"
#include "entry/KeyLegend.h"
#include "entry/ProgramState.h"
#include "keyed/Keyed.h"
#include "toolkit/Keys.h"

namespace entry {

namespace {

// A code passes when the lookup fails. StatusOk is shared by the keyed calls, so it must be read
// before another one is made.
bool Passes(const ValidationStep& step, const RecordBuffer& record) {
  std::string text = FieldText(record, step.Field);
  switch (step.Kind) {
    case CheckKind::kNotEmpty:
      return !text.empty();
    case CheckKind::kCodeNotTaken: {
      std::int32_t scratch = 0;
      keyed::FindKey(State().CodeIndex, scratch, text);
      return !keyed::StatusOk;
    }
  }
  return false;
}

// Preparation comes first, so that the keys are built from the record as written. AddRec supplies
// the number the keys point to, and NoteChange comes last so that a flush it triggers covers
// record and keys together.
void StoreNewRecord(RecordBuffer& record) {
  ProgramState& state = State();
  const EntryConfig& config = Config();
  PrepareForWrite(record);
  std::int32_t number = 0;
  keyed::AddRec(state.RecordFile, number, record.data());
  std::string code = CodeKeyOf(config, record);
  keyed::AddKey(state.CodeIndex, number, code);
  std::string name = NameKeyOf(config, record);
  keyed::AddKey(state.NameIndex, number, name);
  std::string asdp = AsdpKeyOf(config, record);
  keyed::AddKey(state.AsdpIndex, number, asdp);
  NoteChange();
}

}  // namespace

void PrepareForWrite(RecordBuffer& record) {
  const EntryConfig& config = Config();
  SetFieldText(record, config.Layout->MarkField, config.Layout->Mark);
  if (config.BeforeWrite != nullptr) config.BeforeWrite(record.data());
}

bool ValidateNewRecord(const RecordBuffer& record, int& firstIndex) {
  for (const ValidationStep& step : Config().Checks) {
    if (Passes(step, record)) continue;
    ShowError(State().FormWindow, step.Message, true);
    firstIndex = step.FirstIndexAfterFailure;
    return false;
  }
  return true;
}

void AddRecords() {
  ShowKeyLegend();
  std::uint8_t lastKey = 0;
  do {
    // Blank for each new record, but kept after a failed check, so the user corrects the entry
    // instead of retyping it.
    RecordBuffer record{};
    int firstIndex = 0;
    bool ok = false;
    do {
      EditRecord(record, firstIndex, lastKey);
      if (lastKey != toolkit::kEsc) ok = ValidateNewRecord(record, firstIndex);
    } while (!ok && lastKey != toolkit::kEsc);
    if (lastKey != toolkit::kEsc) StoreNewRecord(record);
    ShowStatusLine();
    ClearFormFields();
  } while (lastKey != toolkit::kEsc);
}

}  // namespace entry
