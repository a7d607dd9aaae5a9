// The code page 437 double-line box characters that window frames and the
// report program's menu box are drawn with.
#pragma once

namespace toolkit::glyph {

constexpr char kDoubleDownRight = static_cast<char>(201);     // ╔
constexpr char kDoubleDownLeft = static_cast<char>(187);      // ╗
constexpr char kDoubleUpRight = static_cast<char>(200);       // ╚
constexpr char kDoubleUpLeft = static_cast<char>(188);        // ╝
constexpr char kDoubleHorizontal = static_cast<char>(205);    // ═
constexpr char kDoubleVertical = static_cast<char>(186);      // ║
constexpr char kDoubleVerticalRight = static_cast<char>(204); // ╠
constexpr char kDoubleVerticalLeft = static_cast<char>(185);  // ╣

}  // namespace toolkit::glyph
