// The editor writes only what changed: which cells are touched by which key
// decides what the user sees left over on screen, so each write below is
// deliberate.
#include "toolkit/FieldEditor.h"

#include "platform/Console.h"
#include "toolkit/Keys.h"
#include "toolkit/Utilities.h"

namespace toolkit {

namespace {

void Blanks(int count) {
  for (int i = 0; i < count; ++i) platform::Write(' ');
}

bool Printable(std::uint8_t key) { return key >= 32 && key <= 126; }

}  // namespace

void EditField(std::string& text, std::uint8_t maxLength, std::uint8_t column,
               std::uint8_t row, CharSet allowed, CharSet terminators,
               std::uint8_t& lastKey) {
  // Typing at once replaces the old contents; any other key first keeps them.
  bool firstKeystroke = true;
  platform::GoTo(column, row);
  platform::Write(text);

  std::size_t cursor = 0;  // characters left of the cursor
  std::uint8_t key = 0;
  for (;;) {
    platform::GoTo(column + static_cast<int>(cursor), row);
    key = ReadKeyCode();

    if (terminators.test(UpperKey(key))) {
      // Handed back to the caller untouched.
    } else if (Printable(key)) {
      if (cursor < maxLength && allowed.test(key)) {
        if (firstKeystroke) {
          Blanks(maxLength);
          text.erase(cursor);
          platform::GoTo(column + static_cast<int>(cursor), row);
        }
        // Insert mode only: a full field loses its last character.
        if (text.size() >= maxLength) text.pop_back();
        text.insert(cursor, 1, static_cast<char>(key));
        platform::Write(std::string_view(text).substr(cursor));
        ++cursor;
      } else {
        Beep();
      }
    } else {
      switch (key) {
        case kCtrlS:
        case kLeft:
          if (cursor > 0) --cursor;
          break;
        case kCtrlD:
        case kRight:
          if (cursor < text.size()) ++cursor;
          break;
        case kCtrlA:
        case kHome:
          cursor = 0;
          break;
        case kCtrlF:
        case kEnd:
          cursor = text.size();
          break;
        case kCtrlG:
        case kDel:
          if (cursor < text.size()) {
            text.erase(cursor, 1);
            platform::Write(std::string_view(text).substr(cursor));
            platform::Write(' ');
          }
          break;
        case kBackspace:
          if (cursor > 0) {
            text.erase(cursor - 1, 1);
            platform::Write('\b');
            platform::Write(std::string_view(text).substr(cursor - 1));
            platform::Write(' ');
            --cursor;
          }
          break;
        case kCtrlY:
          Blanks(static_cast<int>(maxLength) - static_cast<int>(cursor));
          text.erase(cursor);
          break;
        default:
          break;
      }
    }

    firstKeystroke = false;
    if (terminators.test(UpperKey(key))) break;
  }

  cursor = text.size();
  platform::GoTo(column + static_cast<int>(cursor), row);
  Blanks(static_cast<int>(maxLength) - static_cast<int>(cursor));
  // The caller finds the cursor just after the text, not after the blanks.
  platform::GoTo(column + static_cast<int>(cursor), row);
  lastKey = UpperKey(key);
}

}  // namespace toolkit
