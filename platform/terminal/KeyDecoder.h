// Turns the bytes a terminal sends for the keyboard into PC key codes: plain
// keys as their character code, extended keys as 0 followed by the PC scan
// code. Knows the sequences of xterm and the VTE terminals, konsole, urxvt,
// the vt220 and the Linux console for the function keys F1..F10 and the
// cursor block; other escape sequences are swallowed whole so that their
// letters never reach the program as typing.
//
// Modifiers, as the terminals encode them (CSI 1;m X, CSI n;m ~, SS3 m X,
// urxvt's CSI n ^ / CSI n $ / SS3 a..d, and the letters of xterm's
// modifyOtherKeys, CSI 27;m;c ~, or of CSI c;m u): a key with Ctrl or Shift
// gives the PC's own code where the PC had one (Shift+F1..F10, Ctrl+F1..F10,
// Ctrl with Left, Right, Home, End, PgUp, PgDn) and is otherwise dropped,
// never taken for the plain key; a letter with Shift is the capital and
// with Ctrl its control code (Ctrl-C among them).
//
// Alt (Meta) chords: terminals send Alt+key as Esc followed at once by the
// key's bytes (ESC f, ESC 1, ESC ESC [ A) or as a modifier of the sequence.
// No screen uses such a key, so the whole chord is dropped: neither an Esc
// nor the key reaches the program. Only Ctrl-C survives Alt. An Esc with
// nothing after it in time is Esc.
//
// Ctrl-C goes ahead of every key still queued: whatever was typed or pasted
// before it is dropped, so that it ends the program at once.
//
// The decoder does not read or wait itself. The reader feeds it every byte
// and, when ExpiryMilliseconds() is not negative and nothing more arrives in
// that time, calls Expire(): that is how a lone Esc is told from the start of
// a sequence.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace platform::terminal {

namespace scan {
constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
constexpr std::uint8_t kHome = 71;
constexpr std::uint8_t kUp = 72;
constexpr std::uint8_t kPageUp = 73;
constexpr std::uint8_t kLeft = 75;
constexpr std::uint8_t kRight = 77;
constexpr std::uint8_t kEnd = 79;
constexpr std::uint8_t kDown = 80;
constexpr std::uint8_t kPageDown = 81;
constexpr std::uint8_t kInsert = 82;
constexpr std::uint8_t kDelete = 83;
}  // namespace scan

// Whose numbering of the shifted function keys the terminal sends: CSI 23~
// to CSI 34~ are Shift+F1..F10 on urxvt, Shift+F1..F8 from CSI 25~ on the
// Linux console, and F11, F12 (no PC key) or nothing on the others, which
// send Shift+F1 as CSI 1;2 P.
enum class ShiftedFunctionKeys { kAsModifier, kRxvt, kLinuxConsole };

// The numbering of the terminal type named (TERM).
ShiftedFunctionKeys ShiftedFunctionKeysOf(std::string_view terminalType);

class KeyDecoder {
 public:
  explicit KeyDecoder(ShiftedFunctionKeys shifted = ShiftedFunctionKeys::kAsModifier)
      : shifted_(shifted) {}

  // How long to wait for the rest of a sequence after a lone Esc, and after
  // a partly received sequence or UTF-8 character.
  static constexpr int kEscapeWaitMs = 25;
  static constexpr int kSequenceWaitMs = 200;

  void Feed(std::uint8_t byte);
  // Nothing followed in time: a lone Esc becomes key 27, a partial sequence
  // or character is dropped.
  void Expire();
  // Negative when the bytes so far form no partial sequence; otherwise how
  // long the reader should wait for the next byte before calling Expire().
  int ExpiryMilliseconds() const;

  // Drops every queued key but a Ctrl-C (keys typed where the user cannot
  // see the screen).
  void DropTyping();

  bool HasKey() const { return !keys_.empty(); }
  // The next PC key byte; only when HasKey().
  std::uint8_t TakeKey();

 private:
  enum class State { kGround, kEscape, kCsi, kLinuxFunction, kSs3, kUtf8 };
  static constexpr std::uint8_t kCtrlC = 3;

  void Ground(std::uint8_t byte);
  void Keep(std::uint8_t parameterByte);
  void FinishCsi(std::uint8_t final);
  void FinishSs3(std::uint8_t final);
  // A cursor or function key with the modifier number m of its sequence
  // (1 none, 1 + 1 Shift + 2 Alt + 4 Ctrl + 8 Meta).
  void ModifiedKey(std::uint8_t scanCode, int modifier);
  // A character (a code point) with its modifier number.
  void ModifiedCharacter(int character, int modifier);
  void Extended(std::uint8_t scanCode);
  // A decoded key: queued, unless it came with an Alt prefix.
  void Emit(std::uint8_t code);
  // Empties the queue; an extended key half taken keeps its scan code, so
  // that the reader never pairs that 0 with another key.
  void DropQueued();
  void Reset();

  ShiftedFunctionKeys shifted_;
  State state_ = State::kGround;
  std::string parameters_;  // CSI/SS3 parameter bytes seen so far
  bool overlong_ = false;   // more parameter bytes than any key sends
  char32_t codePoint_ = 0;
  int continuationBytes_ = 0;
  bool doubleEscape_ = false;  // ESC ESC: Alt+Esc, or Alt+ a sequence
  bool chord_ = false;         // the key being decoded had an Alt prefix
  bool scanCodeNext_ = false;  // the last key taken was an extended key's 0
  std::deque<std::uint8_t> keys_;
};

}  // namespace platform::terminal
