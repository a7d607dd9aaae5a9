// Whether the terminal named by TERM can show the screens at all. Asked
// before the terminal is taken over and before anything is created, so that
// a refused start leaves no trace.
#pragma once

#include <string>

namespace platform::terminal {

// True when TERM is set to a type whose terminfo entry has cursor
// addressing (cup). Otherwise false with the reason in *error: "TERM is not
// set", an unknown type, or a type that cannot place the cursor (a dumb
// terminal would show one line of frame and take keys blind).
bool UsableTerminalType(std::string* error);

}  // namespace platform::terminal
