#include "platform/terminal/KeyDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/Cp437.h"

namespace platform::terminal {
namespace {

constexpr std::uint8_t kEsc = 27;
// Parameters longer than this belong to no key; the sequence is still read
// to its end and then dropped.
constexpr std::size_t kMaxParameters = 16;

bool IsParameterOrIntermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The numbers of a parameter string ("1;5" gives 1, 5); an empty one is 1,
// as the terminals mean it. Empty when a byte other than a digit or ';' is
// there (a private marker such as '?'): no key sends one.
std::vector<int> Numbers(const std::string& parameters) {
  std::vector<int> numbers;
  std::string item;
  for (const char c : parameters + ";") {
    if (c == ';') {
      numbers.push_back(item.empty() ? 1 : std::atoi(item.c_str()));
      item.clear();
    } else if (c >= '0' && c <= '9') {
      item += c;
    } else {
      return {};
    }
  }
  return numbers;
}

// The modifier bits of a modifier number (1 + the bits).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;
int ModifierBits(int modifier) { return modifier >= 1 ? modifier - 1 : 0; }

// The PC's scan code of a cursor or function key held with Shift or Ctrl
// alone (IBM PC BIOS keyboard codes), or 0 where the PC had none.
std::uint8_t PcScanWithModifier(std::uint8_t scanCode, int bits) {
  const bool functionKey = scanCode >= scan::kF1 && scanCode < scan::kF1 + 10;
  if (bits == kShift && functionKey) return static_cast<std::uint8_t>(scanCode - scan::kF1 + 84);
  if (bits != kCtrl) return 0;
  if (functionKey) return static_cast<std::uint8_t>(scanCode - scan::kF1 + 94);
  switch (scanCode) {
    case scan::kLeft: return 115;
    case scan::kRight: return 116;
    case scan::kEnd: return 117;
    case scan::kPageDown: return 118;
    case scan::kHome: return 119;
    case scan::kPageUp: return 132;
    default: return 0;
  }
}

// CSI n ~ numbers 23..34 as Shift+F-keys: urxvt counts from CSI 23~
// (Shift+F1) and the Linux console from CSI 25~ (Shift+F1), both skipping
// 27 and 30. 0 when the number is none of them there.
std::uint8_t ShiftedFunctionKey(int n, ShiftedFunctionKeys shifted) {
  static constexpr int kNumbers[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  const int* found = std::find(std::begin(kNumbers), std::end(kNumbers), n);
  if (found == std::end(kNumbers)) return 0;
  int index = static_cast<int>(found - std::begin(kNumbers));
  if (shifted == ShiftedFunctionKeys::kLinuxConsole) index -= 2;
  if (shifted == ShiftedFunctionKeys::kAsModifier || index < 0) return 0;
  return static_cast<std::uint8_t>(scan::kF1 + index);
}

// The scan code of the cursor-block and F1..F4 finals shared by CSI and SS3
// forms (ESC [ A, ESC O A, ESC O P, ESC [ 1 ; 2 P), or 0.
std::uint8_t ScanForFinal(std::uint8_t final) {
  switch (final) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    case 'P': return scan::kF1;
    case 'Q': return scan::kF1 + 1;
    case 'R': return scan::kF1 + 2;
    case 'S': return scan::kF1 + 3;
    default: return 0;
  }
}

// ESC [ n ~ (vt220 editing keys and function keys), or 0.
std::uint8_t ScanForTilde(int n) {
  switch (n) {
    case 1: case 7: return scan::kHome;
    case 2: return scan::kInsert;
    case 3: return scan::kDelete;
    case 4: case 8: return scan::kEnd;
    case 5: return scan::kPageUp;
    case 6: return scan::kPageDown;
    default: break;
  }
  if (n >= 11 && n <= 15) return static_cast<std::uint8_t>(scan::kF1 + n - 11);
  if (n >= 17 && n <= 21) return static_cast<std::uint8_t>(scan::kF1 + 5 + n - 17);
  return 0;
}

}  // namespace

ShiftedFunctionKeys ShiftedFunctionKeysOf(std::string_view terminalType) {
  if (terminalType.rfind("rxvt", 0) == 0) return ShiftedFunctionKeys::kRxvt;
  if (terminalType == "linux" || terminalType.rfind("linux-", 0) == 0) {
    return ShiftedFunctionKeys::kLinuxConsole;
  }
  return ShiftedFunctionKeys::kAsModifier;
}

void KeyDecoder::Feed(std::uint8_t byte) {
  switch (state_) {
    case State::kGround:
      Ground(byte);
      return;
    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        // After ESC ESC this is Alt with a cursor or function key.
        chord_ = doubleEscape_;
        state_ = byte == '[' ? State::kCsi : State::kSs3;
      } else if (byte == kEsc) {
        // A third Esc: the first was a key of its own.
        if (doubleEscape_) keys_.push_back(kEsc);
        doubleEscape_ = true;
      } else {
        if (doubleEscape_) keys_.push_back(kEsc);
        // Alt with a plain key: dropped, but a character's further bytes
        // still belong to it, and Ctrl-C still counts.
        Reset();
        if (byte == kCtrlC) {
          Ground(byte);
        } else if (byte >= 0xC2 && byte <= 0xF4) {
          Ground(byte);
          chord_ = true;
        }
      }
      return;
    case State::kCsi:
      if (parameters_.empty() && byte == '[') {
        state_ = State::kLinuxFunction;
      } else if (byte == '$' && !parameters_.empty()) {
        FinishCsi(byte);  // urxvt's Shift with an editing key: CSI n $
      } else if (IsParameterOrIntermediate(byte)) {
        Keep(byte);
      } else if (IsFinal(byte)) {
        FinishCsi(byte);
      } else {
        // Not part of any sequence: drop what came so far, keep the byte.
        Reset();
        Ground(byte);
      }
      return;
    case State::kLinuxFunction:
      // ESC [ [ A .. ESC [ [ E are F1..F5 on the Linux console.
      if (byte >= 'A' && byte <= 'E') Extended(static_cast<std::uint8_t>(scan::kF1 + byte - 'A'));
      Reset();
      return;
    case State::kSs3:
      if (IsParameterOrIntermediate(byte)) {
        Keep(byte);
      } else if (IsFinal(byte)) {
        FinishSs3(byte);
      } else {
        Reset();
        Ground(byte);
      }
      return;
    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) {
        Reset();
        Ground(byte);
        return;
      }
      codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
      if (--continuationBytes_ == 0) {
        const int code = Cp437UpperCode(codePoint_);
        if (code >= 128) Emit(static_cast<std::uint8_t>(code));
        Reset();
      }
      return;
  }
}

void KeyDecoder::Ground(std::uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::kEscape;
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::kUtf8;
    continuationBytes_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    codePoint_ = byte & (0x3F >> continuationBytes_);
  } else if (byte >= 0x80) {
    // A stray continuation or invalid lead byte: no key.
  } else if (byte == 0) {
    // Ctrl-Space sends NUL; as a key it would read as an extended-key prefix.
  } else if (byte == kCtrlC) {
    DropQueued();
    keys_.push_back(kCtrlC);
  } else if (byte == 10 || byte == 13) {
    keys_.push_back(13);
  } else if (byte == 127) {
    keys_.push_back(8);
  } else {
    keys_.push_back(byte);
  }
}

void KeyDecoder::Keep(std::uint8_t byte) {
  if (parameters_.size() < kMaxParameters) {
    parameters_ += static_cast<char>(byte);
  } else {
    overlong_ = true;
  }
}

void KeyDecoder::FinishCsi(std::uint8_t final) {
  const std::vector<int> numbers = overlong_ ? std::vector<int>{} : Numbers(parameters_);
  if (numbers.empty()) {
    // no key has parameters this long, or a private marker
  } else if (final == 'u' && numbers.size() <= 2) {
    ModifiedCharacter(numbers[0], numbers.size() == 2 ? numbers[1] : 1);
  } else if (final == '~' && numbers.size() == 3 && numbers[0] == 27) {
    ModifiedCharacter(numbers[2], numbers[1]);  // xterm's modifyOtherKeys
  } else if (numbers.size() <= 2 && (final == '~' || final == '^' || final == '$' || final == '@')) {
    // urxvt marks Ctrl with '^', Shift with '$', Ctrl+Shift with '@'.
    const int modifier = final == '^' ? 1 + kCtrl
                         : final == '$' ? 1 + kShift
                         : final == '@' ? 1 + kCtrl + kShift
                         : numbers.size() == 2 ? numbers[1] : 1;
    if (std::uint8_t code = ScanForTilde(numbers[0]); code != 0) {
      ModifiedKey(code, modifier);
    } else if (std::uint8_t shiftedKey = ShiftedFunctionKey(numbers[0], shifted_);
               shiftedKey != 0 && final == '~' && numbers.size() == 1) {
      ModifiedKey(shiftedKey, 1 + kShift);
    }
  } else if (std::uint8_t code = ScanForFinal(final); code != 0) {
    // CSI 1;m X; a lone number other than 1 is no plain key either.
    const int modifier = numbers.size() == 2 && numbers[0] == 1 ? numbers[1]
                         : numbers.size() == 1 && numbers[0] == 1 ? 1
                                                                  : 0;
    if (modifier != 0) ModifiedKey(code, modifier);
  }
  Reset();
}

void KeyDecoder::FinishSs3(std::uint8_t final) {
  const std::vector<int> numbers = overlong_ ? std::vector<int>{} : Numbers(parameters_);
  // konsole puts the modifier alone: SS3 3 Q is Alt+F2.
  const int modifier = parameters_.empty() ? 1 : numbers.empty() ? 0 : numbers.back();
  if (modifier == 0) {
    // no key has parameters this long
  } else if (final == 'M') {
    if (modifier == 1) Emit(13);  // keypad Enter in application mode
  } else if (final >= 'a' && final <= 'd') {
    // urxvt's Ctrl with a cursor key: SS3 a (Up) .. SS3 d (Left).
    ModifiedKey(ScanForFinal(static_cast<std::uint8_t>(final - 'a' + 'A')), 1 + kCtrl);
  } else if (std::uint8_t code = ScanForFinal(final); code != 0) {
    ModifiedKey(code, modifier);
  }
  Reset();
}

void KeyDecoder::ModifiedKey(std::uint8_t scanCode, int modifier) {
  const int bits = ModifierBits(modifier);
  if (bits == 0) {
    Extended(scanCode);
  } else if ((bits & (kAlt | kMeta)) == 0) {
    if (std::uint8_t code = PcScanWithModifier(scanCode, bits); code != 0) Extended(code);
  }
}

void KeyDecoder::ModifiedCharacter(int character, int modifier) {
  const int bits = ModifierBits(modifier);
  const bool letterOrSign = (character >= '@' && character <= '_') || (character >= 'a' && character <= 'z');
  if ((bits & kCtrl) != 0) {
    // A control code, as the key sends it without the encoding; Ctrl-C
    // also through Alt.
    if (!letterOrSign) return;
    const std::uint8_t code = static_cast<std::uint8_t>(character & 0x1F);
    if (code == kCtrlC) {
      Ground(kCtrlC);
    } else if ((bits & (kAlt | kMeta)) == 0 && !chord_ && code != 0) {
      Ground(code);
    }
    return;
  }
  if ((bits & (kAlt | kMeta)) != 0 || chord_) return;
  if (character == kEsc && bits == 0) {
    keys_.push_back(kEsc);
  } else if (character >= 32 && character < 127) {
    Ground(static_cast<std::uint8_t>(character));
  } else if (bits == 0 && (character == 9 || character == 13 || character == 127 || character == 8)) {
    Ground(static_cast<std::uint8_t>(character));
  } else if (character >= 128) {
    const int code = Cp437UpperCode(static_cast<char32_t>(character));
    if (code >= 128) Emit(static_cast<std::uint8_t>(code));
  }
}

void KeyDecoder::DropQueued() {
  const bool keepScanCode = scanCodeNext_ && !keys_.empty();
  const std::uint8_t scanCode = keepScanCode ? keys_.front() : 0;
  keys_.clear();
  if (keepScanCode) keys_.push_back(scanCode);
}

void KeyDecoder::DropTyping() {
  // No scan code is 3, so a 3 in the queue is a Ctrl-C.
  const bool ctrlC = std::find(keys_.begin(), keys_.end(), kCtrlC) != keys_.end();
  DropQueued();
  if (ctrlC) keys_.push_back(kCtrlC);
}

void KeyDecoder::Expire() {
  if (state_ == State::kEscape) {
    keys_.push_back(kEsc);
    if (doubleEscape_) keys_.push_back(kEsc);
  }
  Reset();
}

int KeyDecoder::ExpiryMilliseconds() const {
  switch (state_) {
    case State::kGround: return -1;
    case State::kEscape: return kEscapeWaitMs;
    default: return kSequenceWaitMs;
  }
}

std::uint8_t KeyDecoder::TakeKey() {
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  scanCodeNext_ = key == 0 && !scanCodeNext_;
  return key;
}

void KeyDecoder::Extended(std::uint8_t scanCode) {
  if (chord_) return;
  keys_.push_back(0);
  keys_.push_back(scanCode);
}

void KeyDecoder::Emit(std::uint8_t code) {
  if (!chord_) keys_.push_back(code);
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  parameters_.clear();
  overlong_ = false;
  codePoint_ = 0;
  continuationBytes_ = 0;
  doubleEscape_ = false;
  chord_ = false;
}

}  // namespace platform::terminal
