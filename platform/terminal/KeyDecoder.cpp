#include "platform/terminal/KeyDecoder.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Cp437.h"

namespace platform::terminal {
namespace {

constexpr std::uint8_t kEsc = 27;
// Parameters longer than this belong to no key; the sequence is still read
// to its end and then dropped.
constexpr std::size_t kMaxParameters = 16;

bool IsParameterOrIntermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

int FirstParameter(const std::string& parameters) {
  if (parameters.empty() || parameters[0] < '0' || parameters[0] > '9') return 1;
  return std::atoi(parameters.c_str());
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
  std::uint8_t code = 0;
  if (overlong_) {
    // no key has parameters this long
  } else if (final == '~') {
    code = ScanForTilde(FirstParameter(parameters_));
  } else {
    code = ScanForFinal(final);
  }
  if (code != 0) Extended(code);
  Reset();
}

void KeyDecoder::FinishSs3(std::uint8_t final) {
  if (overlong_) {
    // no key has parameters this long
  } else if (final == 'M') {
    Emit(13);  // keypad Enter in application mode
  } else if (std::uint8_t code = ScanForFinal(final); code != 0) {
    Extended(code);
  }
  Reset();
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
