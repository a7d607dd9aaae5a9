// The column rule of every printed line: a field is followed by blanks up to
// its column width, but by never fewer than a minimum, so a field longer than
// its column pushes the rest of the line to the right instead of being cut.
#pragma once

#include <string>
#include <string_view>

namespace printout {

// The field followed by width - length blanks, and by at least `atLeast`.
std::string Padded(std::string_view field, int width, int atLeast = 1);

// Appends `text` and the printer's line end (CR LF).
void AppendLine(std::string& out, std::string_view text);

// Appends `count` empty lines.
void AppendEmptyLines(std::string& out, int count);

constexpr char kFormFeed = '\x0C';

}  // namespace printout
