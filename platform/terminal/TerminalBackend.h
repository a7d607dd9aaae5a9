// The platform backend of the real terminal, over ncursesw on standard input
// and output.
//
// Screen: the model's 80 x 25 cells at the terminal's top-left, each code
// page 437 code as its Unicode glyph (in a locale that is not UTF-8, as the
// terminal's line drawing or ASCII), PC colours mapped to the terminal's.
// Only cells that changed since the last presentation are sent, and
// non-urgent presentations come at most every kBatchMs. A terminal smaller
// than 80 x 25 shows a request to enlarge it instead; the screen comes back
// when it is resized. Keys typed meanwhile are dropped, Ctrl-C excepted.
//
// Keys: read and decoded here (KeyDecoder), so that every terminal's
// sequences give the same PC codes and a lone Esc arrives after a short wait.
// Before a key is handed out, everything already typed is read, so that a
// Ctrl-C goes ahead of a paste.
//
// Termination signals and a lost terminal end the program through
// platform::Halt from normal context: in NextKeyByte, Delay and Present.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <termios.h>

#include "platform/Backend.h"
#include "platform/terminal/CellGrid.h"
#include "platform/terminal/ColorMap.h"
#include "platform/terminal/KeyDecoder.h"
#include "platform/printer/SystemPrinter.h"

namespace platform::terminal {

class TerminalBackend final : public Backend {
 public:
  static constexpr int kBatchMs = 30;

  TerminalBackend() = default;
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Takes over the terminal on standard input and output and opens the
  // printer: LPT1 at `printerPath`, or the print command (SystemPrinter.h).
  // False, with the reason in *error and nothing created, when the terminal
  // cannot be used: TERM not set, a terminal type without terminfo entry or
  // without cursor addressing.
  bool Open(const std::string& printerPath, std::string* error);

  // Gives the terminal back (the state it had before Open). When
  // `printScreen` is true and the last presented screen is not blank, its
  // rows are then printed to standard output, so that they stay readable;
  // then the SayAfterEnd lines go to standard error.
  void Close(bool printScreen);

  void Present(const ScreenModel& screen, bool urgent) override;
  int NextKeyByte(bool wait) override;
  bool InputWaiting() override;
  void WaitWhileHidden() override;
  void Sound(int hertz) override;
  void NoSound() override;
  void Delay(int milliseconds) override;
  DateTime Now() override;
  int PrinterWrite(std::string_view bytes) override;
  void PrinterBeginJob() override;
  int PrinterEndJob() override;
  std::string PrinterFailureCause() override;
  void SetEndAtOnce(bool on) override;
  void KeepLastScreenAtEnd(bool keep) override { keepLastScreen_ = keep; }
  void SayAfterEnd(std::string line, bool first) override {
    afterEnd_.insert(first ? afterEnd_.begin() : afterEnd_.end(), std::move(line));
  }
  [[noreturn]] void End(int exitCode) override;

 private:
  using Clock = std::chrono::steady_clock;

  // Halts on a pending termination signal or a lost terminal; repaints
  // after a resize.
  void ServiceEvents();
  void Draw();
  void DrawIfDeferred();
  void ShowTooSmall(int columns, int rows);
  void Resize();
  bool TerminalGone();
  // Reads what the keyboard sent, waiting up to timeoutMs (-1: no limit).
  // False when the wait ended with nothing read.
  bool ReadInput(int timeoutMs);
  // Reads, without waiting, what has already arrived.
  void ReadAhead();

  bool open_ = false;
  bool gone_ = false;     // the terminal hung up: draw nothing more
  bool halting_ = false;  // Halt is under way: do not start it again
  bool keepLastScreen_ = true;          // End prints the last screen's rows
  std::vector<std::string> afterEnd_;   // lines for the restored terminal
  const ScreenModel* model_ = nullptr;
  CellGrid shown_;        // what the terminal shows (valid when shownValid_)
  CellGrid next_;
  bool shownValid_ = false;
  std::uint64_t shownGeneration_ = 0;  // the model's generation in shown_
  bool deferred_ = false;  // the model changed since the last drawing
  bool tooSmall_ = false;
  int tooSmallColumns_ = 0;
  int tooSmallRows_ = 0;
  Clock::time_point lastDraw_{};
  ColorDepth depth_ = ColorDepth::kNone;
  bool utf8_ = true;  // the terminal's locale is UTF-8: glyphs as such
  KeyDecoder decoder_;
  printer::SystemPrinter printer_;
  termios savedModes_{};
  bool haveSavedModes_ = false;
  void* screen_ = nullptr;  // the curses SCREEN
};

}  // namespace platform::terminal
