/*
 * Plays the terminal, keyboard, speaker and printer in memory, so that a test can drive a program
 * and then inspect it. Scripted bytes wait in two parallel queues until NextKeyByte drains them,
 * while tones, delays and printed bytes pile up in records. Screen queries read CurrentScreen() at
 * the moment of asking, since Present only counts its calls and keeps no copy.
 */
#include "platform/MemoryBackend.h"

#include <cstdio>

#include "platform/ScreenModel.h"

namespace platform {

// keys_ and pasted_ must stay equally long, and pastedLeft_ must equal the true flags in pasted_:
// InputWaiting answers from that count alone, so typed keys never show as waiting.
void MemoryBackend::Queue(std::uint8_t byte, bool pasted) {
  keys_.push_back(byte);
  pasted_.push_back(pasted);
  if (pasted) ++pastedLeft_;
}

void MemoryBackend::PushKeys(std::string_view bytes) {
  for (char c : bytes) Queue(static_cast<std::uint8_t>(c), false);
}

void MemoryBackend::PushPaste(std::string_view bytes) {
  for (char c : bytes) Queue(static_cast<std::uint8_t>(c), true);
}

void MemoryBackend::PushKey(std::uint8_t code) { Queue(code, false); }

void MemoryBackend::PushExtended(std::uint8_t scanCode) {
  Queue(0, false);
  Queue(scanCode, false);
}

std::vector<MemoryBackend::Tone> MemoryBackend::Tones() const {
  std::vector<Tone> tones = tones_;
  // Added to the copy only, so asking does not end the tone.
  if (sounding_) tones.push_back(current_);
  return tones;
}

std::vector<std::string> MemoryBackend::TextRows() const {
  std::vector<std::string> rows;
  rows.reserve(kScreenRows);
  for (int y = 1; y <= kScreenRows; ++y) rows.push_back(Row(y));
  return rows;
}

std::string MemoryBackend::Row(int y) const { return CurrentScreen().Row(y); }

std::uint8_t MemoryBackend::Char(int x, int y) const {
  return CurrentScreen().Code(x, y);
}

std::uint8_t MemoryBackend::Attr(int x, int y) const {
  return CurrentScreen().Attr(x, y);
}

std::string MemoryBackend::AttrHex(int y) const {
  std::string hex;
  char digits[3];
  for (int x = 1; x <= kScreenColumns; ++x) {
    std::snprintf(digits, sizeof digits, "%02X", Attr(x, y));
    hex += digits;
  }
  return hex;
}

std::string MemoryBackend::AttrRuns(int y) const {
  std::string runs;
  char part[16];
  int x = 1;
  while (x <= kScreenColumns) {
    const std::uint8_t attr = Attr(x, y);
    int count = 0;
    // Takes at least the cell at x, so the outer loop always advances. Ten cells of 07 and seventy
    // of 1F give "07*10 1F*70".
    while (x <= kScreenColumns && Attr(x, y) == attr) {
      ++count;
      ++x;
    }
    std::snprintf(part, sizeof part, "%s%02X*%d", runs.empty() ? "" : " ",
                  attr, count);
    runs += part;
  }
  return runs;
}

int MemoryBackend::CursorX() const { return CurrentScreen().CursorX(); }
int MemoryBackend::CursorY() const { return CurrentScreen().CursorY(); }

void MemoryBackend::Present(const ScreenModel&, bool urgent) {
  if (urgent) {
    ++urgentPresents_;
  } else {
    ++deferredPresents_;
  }
}

int MemoryBackend::NextKeyByte(bool wait) {
  if (keys_.empty()) {
    if (wait) throw ScriptExhausted{};
    // Distinct from every key byte, which is 0 to 255.
    return -1;
  }
  const std::uint8_t byte = keys_.front();
  keys_.pop_front();
  if (pasted_.front()) --pastedLeft_;
  pasted_.pop_front();
  return byte;
}

void MemoryBackend::Sound(int hertz) {
  // A new tone ends the old one: Sound(440), Delay(100), Sound(880), NoSound records {440, 100}
  // and {880, 0}.
  if (sounding_) tones_.push_back(current_);
  current_ = Tone{hertz, 0};
  sounding_ = true;
}

void MemoryBackend::NoSound() {
  if (!sounding_) return;
  tones_.push_back(current_);
  sounding_ = false;
}

void MemoryBackend::Delay(int milliseconds) {
  delays_.push_back(milliseconds);
  totalDelayMs_ += milliseconds;
  if (sounding_) current_.milliseconds += milliseconds;
}

int MemoryBackend::PrinterWrite(std::string_view bytes) {
  if (printerFailure_ != 0) return printerFailure_;
  printer_.append(bytes);
  return 0;
}

// Throwing honours [[noreturn]] and still lets the test's process go on.
void MemoryBackend::End(int exitCode) { throw Halted{exitCode}; }

}  // namespace platform
