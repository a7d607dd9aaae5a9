// What the terminal shows instead of the screen while it is smaller than
// 80 x 25.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::terminal {

std::string TooSmallMessage(int columns, int rows);

// The text broken at blanks into lines of at most `width` characters (a word
// longer than the width is cut).
std::vector<std::string> WrapWords(std::string_view text, int width);

}  // namespace platform::terminal
