/*
 * Draws the record form and takes the user through its fields, driven by the Config().Form table,
 * whose entries give label, position, width and the record field behind the box. Text passes
 * between record and screen through FieldText and SetFieldText, and an edited field goes into the
 * record as soon as the user leaves it.
 */
#include "entry/Form.h"

#include <algorithm>

#include "entry/ProgramState.h"
#include "platform/Console.h"
#include "toolkit/FieldEditor.h"
#include "toolkit/Keys.h"
#include "toolkit/Windows.h"

namespace entry {

namespace {

constexpr const char* kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

void SetFieldColors() { toolkit::SetColors(0, 15); }

void WriteBox(const FormField& field) {
  // The box has one blank on either side of the text: a field at column 20 with width 10 is
  // written in 20..29 and its box covers 19..30.
  platform::GoTo(field.Column - 1, field.Row);
  platform::WritePadded("", field.Width + 2);
}

// DateFields holds positions in the form table, not record fields.
bool IsDateField(int index) {
  const auto& dates = Config().DateFields;
  return std::find(dates.begin(), dates.end(), index) != dates.end();
}

}  // namespace

toolkit::CharSet FormAllowedChars() { return toolkit::CharRange(32, 127); }

toolkit::CharSet FormTerminators() {
  using namespace toolkit;
  return CharsOf({kCtrlE, kTab, kEnter, kCtrlX, kEsc, kF2, kF3, kUp, kDown});
}

void DrawForm() {
  ProgramState& state = State();
  toolkit::DrawWindow(state.BannerWindow);
  toolkit::DrawWindow(state.FormWindow);
  for (const FormField& field : Config().Form) {
    // Puts the label right up against the box, so the box can follow without another GoTo. For
    // column 20, a four-letter label starts at 15 and leaves the cursor at 19, the box's first
    // column.
    platform::GoTo(field.Column - static_cast<int>(field.Label().size()) - 1, field.Row);
    platform::Write(field.Label());
    SetFieldColors();
    platform::WritePadded("", field.Width + 2);
    toolkit::RestoreWindowColors(state.FormWindow);
  }
}

void ClearFormFields() {
  ProgramState& state = State();
  toolkit::SelectWindow(state.FormWindow);
  SetFieldColors();
  for (const FormField& field : Config().Form) WriteBox(field);
  toolkit::RestoreWindowColors(state.FormWindow);
}

void ShowRecord(const RecordBuffer& record) {
  ProgramState& state = State();
  toolkit::SelectWindow(state.FormWindow);
  SetFieldColors();
  for (const FormField& field : Config().Form) {
    WriteBox(field);
    platform::GoTo(field.Column, field.Row);
    platform::Write(FieldText(record, field.Field));
  }
  toolkit::RestoreWindowColors(state.FormWindow);
}

// Esc does not undo anything here: even the field left by Esc is stored. A caller that wants to
// cancel must keep its own copy, as UpdateRecord does.
void EditRecord(RecordBuffer& record, int firstIndex, std::uint8_t& lastKey) {
  ProgramState& state = State();
  const auto& form = Config().Form;
  const int count = static_cast<int>(form.size());
  toolkit::SelectWindow(state.FormWindow);
  SetFieldColors();
  int index = firstIndex;
  bool done = false;
  while (!done) {
    const FormField& field = form[index];
    std::string text = FieldText(record, field.Field);
    toolkit::EditField(text, field.Width, field.Column, field.Row, FormAllowedChars(),
                       FormTerminators(), lastKey);
    SetFieldText(record, field.Field, text);
    // F3 replaces the date with today's and opens the field again; the key that ends this second
    // edit decides where to go. In other fields F3 just reopens the same field.
    if (IsDateField(index) && lastKey == toolkit::kF3) {
      // Eleven characters hold the longest date, such as 31-DEC-1999.
      text = TodayText().substr(0, 11);
      SetFieldText(record, field.Field, text);
      toolkit::EditField(text, field.Width, field.Column, field.Row, FormAllowedChars(),
                         FormTerminators(), lastKey);
      SetFieldText(record, field.Field, text);
    }
    bool wrapped = false;
    switch (lastKey) {
      case toolkit::kTab:
      case toolkit::kEnter:
      case toolkit::kCtrlX:
      case toolkit::kDown:
        index = index + 1 < count ? index + 1 : 0;
        // Set only when moving forward. Enter in the last field therefore ends the edit, while Tab
        // or Down goes round to the first field.
        wrapped = index == 0;
        break;
      case toolkit::kUp:
      case toolkit::kCtrlE:
        index = index > 0 ? index - 1 : count - 1;
        break;
      default:
        break;
    }
    done = lastKey == toolkit::kF2 || lastKey == toolkit::kEsc ||
           (lastKey == toolkit::kEnter && wrapped);
  }
  toolkit::RestoreWindowColors(state.FormWindow);
}

std::string TodayText() {
  platform::DateTime now = platform::Now();
  // Keeps the table index within 0..11 even if the clock reports a month out of range.
  int month = std::clamp(now.month, 1, 12);
  return std::to_string(now.day) + "-" + kMonthNames[month - 1] + "-" +
         std::to_string(now.year);
}

}  // namespace entry
