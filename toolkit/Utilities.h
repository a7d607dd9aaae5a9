// Small utilities used by all three programs.
#pragma once

#include <string>

namespace toolkit {

// 220 Hz for 200 ms; only the sound, without the wait, while further input
// has already arrived.
void Beep();

// True when the named file can be opened for reading and writing; every
// failure (no such file or path, access denied, read-only) gives false.
bool FileExists(const std::string& name);

// Shows the message on row 25 from column 1 in light grey on black, the rest
// of the row blank, and ends the program with exit code 0 (through
// platform::Halt, so the halt hooks run first).
[[noreturn]] void FatalExit(const std::string& message);

}  // namespace toolkit
