// The record form in FormWindow: labels and boxes laid out by the program's
// form table, showing a record, and editing it field by field.
#pragma once

#include <cstdint>
#include <string>

#include "entry/Record.h"
#include "toolkit/CharSet.h"

namespace entry {

// Codes 32..127, accepted in every form field and find prompt.
toolkit::CharSet FormAllowedChars();
// Ctrl-E, Tab, Enter, Ctrl-X, Esc, F2, F3, Up, Down.
toolkit::CharSet FormTerminators();

// Draws BannerWindow and FormWindow, then every label and empty box.
void DrawForm();

// Blanks every box.
void ClearFormFields();

// Writes every field of the record, as stored, into its box.
void ShowRecord(const RecordBuffer& record);

// Edits the record in place from form index `firstIndex`. Returns when the
// last key is F2 or Esc, or Enter in the last field; `lastKey` tells which.
void EditRecord(RecordBuffer& record, int firstIndex, std::uint8_t& lastKey);

// Today's date as D-MON-YYYY (day without a leading zero).
std::string TodayText();

}  // namespace entry
