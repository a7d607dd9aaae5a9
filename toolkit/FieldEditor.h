// The one-line field editor used for every form field and prompt.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/CharSet.h"

namespace toolkit {

// Edits `text` in place at (column, row) of the current window, in insert
// mode, in the current colours. Printable keys (32..126) in `allowed` are
// inserted (the first key of the call replaces the old contents); the
// editing keys move, delete and clear; any key whose upper-case form is in
// `terminators` ends the edit. On return the cells after the text are blank,
// the cursor stands just after the text and lastKey holds the terminating key
// in upper case. Keys are read with ReadKeyCode (Ctrl-C ends the program).
void EditField(std::string& text, std::uint8_t maxLength, std::uint8_t column,
               std::uint8_t row, CharSet allowed, CharSet terminators,
               std::uint8_t& lastKey);

}  // namespace toolkit
