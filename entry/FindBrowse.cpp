#include "entry/FindBrowse.h"

#include <string>

#include "database/IndexChanges.h"
#include "entry/ErrorLine.h"
#include "entry/Form.h"
#include "entry/IndexKeys.h"
#include "entry/KeyLegend.h"
#include "entry/Menus.h"
#include "entry/ProgramState.h"
#include "entry/Record.h"
#include "keyed/Keyed.h"
#include "records/DatabaseLayout.h"
#include "toolkit/FieldEditor.h"
#include "toolkit/Keys.h"
#include "toolkit/MenuBar.h"
#include "toolkit/Windows.h"

namespace entry {

namespace {

// The state of one Find, shared by the browse actions.
struct Browse {
  RecordBuffer Record{};
  std::int32_t RecordNumber = 0;
  std::int16_t Selection = 1;
  BrowseOrder Order = BrowseOrder::kByCode;
  std::string DeptKeyText;  // key buffer of the department search and the walk
  // The index file that gave RecordNumber, named when it points at no record.
  const std::string* Source = nullptr;
};

// Tab and the arrow keys are missing here, so they do not end a prompt as they end a form field.
// F2 counts as Enter, because the callers test for Esc alone.
toolkit::CharSet FindTerminators() {
  return toolkit::CharsOf({toolkit::kEnter, toolkit::kEsc, toolkit::kF2});
}

// Edits a prompt's text in the box of the given form field.
std::uint8_t Prompt(std::string& text, int formIndex) {
  // formIndex is a position in the form table, so a prompt appears in the very box that later
  // shows the field.
  const FormField& field = Config().Form[formIndex];
  std::uint8_t key = 0;
  toolkit::EditField(text, field.Width, field.Column, field.Row, FormAllowedChars(),
                     FindTerminators(), key);
  return key;
}

keyed::IndexFile& WalkIndex(BrowseOrder order) {
  return order == BrowseOrder::kByCode ? State().Db.CodeIndex() : State().Db.NameIndex();
}

// Has to choose the same index as WalkIndex, since this name is what the user reads when the walk
// yields a bad record number.
const std::string& WalkIndexName(BrowseOrder order) {
  const records::DatabaseLayout& layout = *Config().Layout;
  return order == BrowseOrder::kByCode ? layout.CodeIndex().FileName : layout.NameIndex().FileName;
}

// A damaged index can hand back record 0 (the data file's header) or a
// deleted slot. Browsing it would let Update write over the header and Delete
// put a free slot on the free chain a second time.
bool IsRecordInUse(std::int32_t number, const RecordBuffer& record) {
  return number >= 1 && RecordStatusOf(record) == 0;
}

// Puts NameIndex's cursor on the record's own entry (its department key and
// record number), so that a walk by name continues from the record shown.
void PlaceNameCursor(std::int32_t recordNumber) {
  ProgramState& state = State();
  RecordBuffer record{};
  keyed::GetRec(state.Db.Data(), recordNumber, record.data());
  if (!database::HoldsEntry(state.Db.NameIndex(), NameKeyOf(Config(), record), recordNumber)) {
    keyed::ResetKeyCursor(state.Db.NameIndex());
  }
}

// The error-line notice for a change an index refused.
std::string NothingChangedNotice(const std::string& failedFile) {
  return failedFile + " does not agree with this record: nothing changed";
}

void UpdateRecord(Browse& browse) {
  ProgramState& state = State();
  const EntryConfig& config = Config();
  ShowKeyLegend();
  const RecordBuffer copy = browse.Record;
  std::string oldCode = CodeKeyOf(config, browse.Record);
  std::uint8_t key = 0;
  for (;;) {
    EditRecord(browse.Record, 0, key);
    if (key == toolkit::kEsc) {
      browse.Record = copy;
      ShowRecord(browse.Record);
      return;
    }
    std::string code = CodeKeyOf(config, browse.Record);
    if (code == oldCode || !state.Db.CodeTaken(code)) break;
    ShowError(state.FormWindow, config.CodeTakenMessage, true);
    SetFieldText(browse.Record, config.Layout->CodeIndex().KeyField, oldCode);
    ShowRecord(browse.Record);
  }
  // Only the indexes whose key changed are touched; the others keep their
  // cursor, so a walk in their order goes on from here.
  std::string failedFile;
  const bool updated = state.Db.Update(browse.RecordNumber, copy.data(), browse.Record.data(), &failedFile);
  browse.DeptKeyText = NameKeyOf(config, browse.Record);
  if (!updated) {
    browse.Record = copy;
    ShowError(state.FormWindow, NothingChangedNotice(failedFile), true);
  }
}

void DeleteShownRecord(Browse& browse) {
  ProgramState& state = State();
  const EntryConfig& config = Config();
  std::string code = CodeKeyOf(config, browse.Record);
  browse.DeptKeyText = NameKeyOf(config, browse.Record);
  // The three entries go together or not at all; the record stays stored
  // when an index does not hold its entry.
  std::string failedFile;
  if (!state.Db.Delete(browse.RecordNumber, browse.Record.data(), &failedFile)) {
    ShowError(state.FormWindow, NothingChangedNotice(failedFile), true);
    return;
  }
  ShowStatusLine();
  if (keyed::UsedRecordCount(state.Db.Data()) > 0) {
    keyed::IndexFile& index = WalkIndex(browse.Order);
    std::string& text = browse.Order == BrowseOrder::kByCode ? code : browse.DeptKeyText;
    keyed::SearchKey(index, browse.RecordNumber, text);
    if (!keyed::StatusOk) keyed::PrevKey(index, browse.RecordNumber, text);
  } else {
    ShowError(state.FormWindow, config.EmptiedMessage, false);
  }
}

// When NextKey fails at the end of the index, the message is shown and the step is taken once
// more; the record number from that second call is the one shown next. Its status is not looked at
// here, but FindAndBrowse checks the number with IsRecordInUse before showing it.
void ShowNextRecord(Browse& browse) {
  const EntryConfig& config = Config();
  keyed::IndexFile& index = WalkIndex(browse.Order);
  keyed::NextKey(index, browse.RecordNumber, browse.DeptKeyText);
  if (keyed::StatusOk) return;
  ShowError(State().FormWindow,
            browse.Order == BrowseOrder::kByCode ? config.LastCodeMessage : config.LastNameMessage,
            false);
  keyed::NextKey(index, browse.RecordNumber, browse.DeptKeyText);
}

// Mirror of ShowNextRecord at the other end of the index. DeptKeyText serves as key buffer in both
// walk orders; the browse loop needs only the record number.
void ShowPreviousRecord(Browse& browse) {
  const EntryConfig& config = Config();
  keyed::IndexFile& index = WalkIndex(browse.Order);
  keyed::PrevKey(index, browse.RecordNumber, browse.DeptKeyText);
  if (keyed::StatusOk) return;
  ShowError(State().FormWindow,
            browse.Order == BrowseOrder::kByCode ? config.FirstCodeMessage
                                                 : config.FirstNameMessage,
            false);
  keyed::PrevKey(index, browse.RecordNumber, browse.DeptKeyText);
}

}  // namespace

namespace {

bool FindRecordFrom(std::int32_t& recordNumber, BrowseOrder& order, const std::string** source) {
  ProgramState& state = State();
  const EntryConfig& config = Config();
  order = BrowseOrder::kByCode;
  *source = &config.Layout->CodeIndex().FileName;
  std::string code;
  for (;;) {
    toolkit::SelectWindow(state.FormWindow);
    toolkit::SetColors(0, 15);
    if (Prompt(code, config.CodePromptField) == toolkit::kEsc) return false;
    if (code.empty()) break;
    keyed::FindKey(state.Db.CodeIndex(), recordNumber, code);
    if (keyed::StatusOk) {
      toolkit::RestoreWindowColors(state.FormWindow);
      return true;
    }
    ShowError(state.FormWindow, config.CodeNotFoundMessage, false);
  }
  order = BrowseOrder::kByName;
  *source = &config.Layout->AsdpIndex().FileName;
  std::string asdp;
  if (Prompt(asdp, config.AsdpPromptField) == toolkit::kEsc) return false;
  if (!asdp.empty()) {
    std::string key = records::KeyOfText(config.Layout->AsdpIndex(), asdp);
    keyed::SearchKey(state.Db.AsdpIndex(), recordNumber, key);
    if (!keyed::StatusOk) keyed::PrevKey(state.Db.AsdpIndex(), recordNumber, key);
    PlaceNameCursor(recordNumber);
    toolkit::RestoreWindowColors(state.FormWindow);
    return true;
  }
  std::string dept;
  *source = &config.Layout->NameIndex().FileName;
  if (Prompt(dept, config.DeptPromptField) == toolkit::kEsc) return false;
  std::string key = records::KeyOfText(config.Layout->NameIndex(), dept);
  keyed::SearchKey(state.Db.NameIndex(), recordNumber, key);
  if (!keyed::StatusOk) keyed::PrevKey(state.Db.NameIndex(), recordNumber, key);
  toolkit::RestoreWindowColors(state.FormWindow);
  return true;
}

}  // namespace

void FindAndBrowse() {
  ProgramState& state = State();
  Browse browse;
  if (!FindRecordFrom(browse.RecordNumber, browse.Order, &browse.Source)) return;
  browse.Selection = 1;
  do {
    keyed::GetRec(state.Db.Data(), browse.RecordNumber, browse.Record.data());
    if (!IsRecordInUse(browse.RecordNumber, browse.Record)) {
      ShowError(state.FormWindow, *browse.Source + " does not agree with the data file: browse ended",
                false);
      return;
    }
    ShowRecord(browse.Record);
    toolkit::MenuBar(state.FullScreenWindow, state.BrowseMenu, browse.Selection);
    browse.Source = &WalkIndexName(browse.Order);
    switch (browse.Selection) {
      case browse_item::kUpdate:
        UpdateRecord(browse);
        break;
      case browse_item::kDelete:
        DeleteShownRecord(browse);
        break;
      case browse_item::kNext:
        ShowNextRecord(browse);
        break;
      case browse_item::kPrevious:
        ShowPreviousRecord(browse);
        break;
      default:
        break;
    }
    if (browse.Selection == browse_item::kExit) return;
  } while (keyed::UsedRecordCount(state.Db.Data()) > 0);
}

}  // namespace entry
