// Record text, stored as code page 437 bytes, to and from UTF-8: the form
// every qel command reads and writes.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Each byte as the glyph the screen shows for it; code 255 as U+00A0 so
// that it comes back as 255 (the screen shows it, like code 0, as a blank).
std::string Cp437ToUtf8(std::string_view bytes);
// The same, appended to `out`.
void AppendCp437AsUtf8(std::string& out, std::string_view bytes);

// The code page 437 bytes of `utf8`. False, with `reason` saying which
// character and why, when the text is not valid UTF-8 or holds a character
// code page 437 has no code for.
bool Utf8ToCp437(std::string_view utf8, std::string& out, std::string& reason);

}  // namespace platform
