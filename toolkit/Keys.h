// Key codes and the key input of the entry programs.
//
// Codes 1..127 are plain keys and control characters; an extended key comes
// as its PC scan code + 128 (scan codes of 128 or more unchanged). A code of
// 128..255 typed directly cannot be told from an extended key.
#pragma once

#include <cstdint>

namespace toolkit {

constexpr std::uint8_t kCtrlA = 1;
constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlD = 4;
constexpr std::uint8_t kCtrlE = 5;
constexpr std::uint8_t kCtrlF = 6;
constexpr std::uint8_t kCtrlG = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kCtrlS = 19;
constexpr std::uint8_t kCtrlX = 24;
constexpr std::uint8_t kCtrlY = 25;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kSpace = 32;
constexpr std::uint8_t kF2 = 188;
constexpr std::uint8_t kF3 = 189;
constexpr std::uint8_t kHome = 199;
constexpr std::uint8_t kUp = 200;
constexpr std::uint8_t kLeft = 203;
constexpr std::uint8_t kRight = 205;
constexpr std::uint8_t kEnd = 207;
constexpr std::uint8_t kDown = 208;
constexpr std::uint8_t kDel = 211;

// Reads a key, folding an extended key (0 then scan code) into one code.
// Ctrl-C ends the program (EndByUser).
std::uint8_t ReadKeyCode();

// Ctrl-C's end: FatalExit("Program terminated by user") as an end the user
// asked for (platform::EndingByUser): the terminal is given back as after
// Quit, with that line on it.
[[noreturn]] void EndByUser();

// a..z to A..Z, every other code unchanged.
constexpr std::uint8_t UpperKey(std::uint8_t key) {
  return (key >= 'a' && key <= 'z') ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
}

}  // namespace toolkit
