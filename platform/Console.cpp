// The Console.h services over one program-wide ScreenModel and the installed
// backend.
//
// Presenting: the backend is told to be current (urgent) before the program
// waits (a key read that must wait, a delay, the end) and is offered the
// screen after every write (not urgent), which the terminal backend throttles.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/Backend.h"
#include "platform/Console.h"
#include "platform/InProcessRuns.h"
#include "platform/PrinterFailure.h"
#include "platform/ScreenModel.h"

namespace platform {

namespace {

struct ConsoleState {
  ScreenModel screen;
  Backend* backend = nullptr;
  int pendingKey = -1;  // a byte KeyPressed took from the backend
  std::vector<std::function<void()>> haltHooks;
  int haltDepth = 0;  // Halt calls in progress (a hook may halt again)
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

Backend& RequireBackend() {
  Backend* backend = State().backend;
  if (backend == nullptr) {
    std::fputs("qel: no console backend installed\n", stderr);
    std::abort();
  }
  return *backend;
}

// Output works before a backend is installed (nothing is shown then).
void Offer() {
  ConsoleState& s = State();
  if (s.backend != nullptr) s.backend->Present(s.screen, false);
}

void PresentNow() {
  ConsoleState& s = State();
  if (s.backend != nullptr) s.backend->Present(s.screen, true);
}

void Put(std::uint8_t code) {
  ConsoleState& s = State();
  if (s.screen.Write(code) && s.backend != nullptr) {
    s.backend->Sound(800);
    s.backend->NoSound();
  }
}

// Plain glyphs in one step, the rest (control codes, the wrap at the
// window's edge) byte by byte.
void WriteText(ConsoleState& s, std::string_view text) {
  const std::size_t plain = s.screen.WritePlain(text);
  for (char c : text.substr(plain)) Put(static_cast<std::uint8_t>(c));
  if (s.backend != nullptr) s.backend->Present(s.screen, false);
}

void Blanks(int count) {
  for (int i = 0; i < count; ++i) Put(' ');
}

constexpr std::size_t kMaxLineLength = 127;

}  // namespace

void UseBackend(Backend* backend) {
  ConsoleState& s = State();
  s.backend = backend;
  s.pendingKey = -1;
  s.screen.Reset();
}

Backend& CurrentBackend() { return RequireBackend(); }

const ScreenModel& CurrentScreen() { return State().screen; }

// --- Screen -----------------------------------------------------------------

void SetWindow(int x1, int y1, int x2, int y2) {
  State().screen.SetWindow(x1, y1, x2, y2);
}
void GoTo(int column, int row) { State().screen.GoTo(column, row); }
int CursorColumn() { return State().screen.CursorColumn(); }
int CursorRow() { return State().screen.CursorRow(); }
int WindowLeft() { return State().screen.WindowLeft(); }
int WindowTop() { return State().screen.WindowTop(); }
int WindowRight() { return State().screen.WindowRight(); }
int WindowBottom() { return State().screen.WindowBottom(); }
void SetForeground(int color) { State().screen.SetForeground(color); }
void SetBackground(int color) { State().screen.SetBackground(color); }
std::uint8_t TextAttribute() { return State().screen.Attribute(); }
void SetTextAttribute(std::uint8_t attribute) {
  State().screen.SetAttribute(attribute);
}
void RestoreStartupAttribute() { State().screen.RestoreStartupAttribute(); }

void ClearWindow() {
  State().screen.ClearWindow();
  Offer();
}

void ClearToEndOfLine() {
  State().screen.ClearToEndOfLine();
  Offer();
}

void Write(char c) {
  Put(static_cast<std::uint8_t>(c));
  Offer();
}

void Write(std::string_view text) { WriteText(State(), text); }

void WriteAt(int column, int row, std::string_view text) {
  ConsoleState& s = State();
  s.screen.GoTo(column, row);
  WriteText(s, text);
}

void WritePadded(std::string_view text, int width) {
  const int length = static_cast<int>(text.size());
  if (length < width) Blanks(width - length);
  Write(text);
}

void WritePadded(char c, int width) {
  if (width > 1) Blanks(width - 1);
  Write(c);
}

void WriteNumber(long long value) { Write(std::to_string(value)); }

void WriteNumberPadded(long long value, int width) {
  WritePadded(std::to_string(value), width);
}

// --- Sound and time -----------------------------------------------------------

void Sound(int hertz) { RequireBackend().Sound(hertz); }
void NoSound() { RequireBackend().NoSound(); }

void Delay(int milliseconds) {
  Backend& backend = RequireBackend();
  PresentNow();
  backend.Delay(milliseconds);
}

DateTime Now() {
  Backend* backend = State().backend;
  return backend != nullptr ? backend->Now() : SystemClockNow();
}

DateTime SystemClockNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
}

// --- Keyboard ---------------------------------------------------------------

std::uint8_t ReadKey() {
  ConsoleState& s = State();
  Backend& backend = RequireBackend();
  int byte = s.pendingKey;
  s.pendingKey = -1;
  if (byte < 0) byte = backend.NextKeyByte(false);
  if (byte < 0) {
    PresentNow();
    byte = backend.NextKeyByte(true);
  }
  return static_cast<std::uint8_t>(byte);
}

bool KeyPressed() {
  ConsoleState& s = State();
  Backend& backend = RequireBackend();
  if (s.pendingKey >= 0) return true;
  backend.Present(s.screen, false);
  s.pendingKey = backend.NextKeyByte(false);
  return s.pendingKey >= 0;
}

bool InputWaiting() {
  ConsoleState& s = State();
  return s.pendingKey >= 0 || RequireBackend().InputWaiting();
}

void WaitWhileHidden() {
  ConsoleState& s = State();
  Backend& backend = RequireBackend();
  backend.Present(s.screen, true);
  backend.WaitWhileHidden();
}

std::string ReadLine() {
  std::string line;
  for (;;) {
    const std::uint8_t key = ReadKey();
    if (key == 13) break;
    if (key == kCtrlCKey) EndOnCtrlC();
    if (key == 0) {
      // The second half of an extended key is no typing either.
      if (KeyPressed()) ReadKey();
      continue;
    }
    if (key == 8) {
      if (!line.empty()) {
        line.pop_back();
        Write("\b \b");
      }
      continue;
    }
    if (key < 32 || key == 127) continue;
    if (line.size() >= kMaxLineLength) continue;
    line.push_back(static_cast<char>(key));
    Write(static_cast<char>(key));
  }
  return line;
}

// --- Printer ----------------------------------------------------------------

int PrinterWrite(std::string_view bytes) {
  return RequireBackend().PrinterWrite(bytes);
}

void PrinterBeginJob() { RequireBackend().PrinterBeginJob(); }

int PrinterEndJob() { return RequireBackend().PrinterEndJob(); }

std::string PrinterFailureCause(int code) {
  std::string cause = RequireBackend().PrinterFailureCause();
  return cause.empty() ? PrinterCauseFor(code) : cause;
}

// --- Program end --------------------------------------------------------------

void AddHaltHook(std::function<void()> hook) {
  State().haltHooks.push_back(std::move(hook));
}

void ClearHaltHooks() { State().haltHooks.clear(); }

EndAtOnceOnTermination::EndAtOnceOnTermination() { RequireBackend().SetEndAtOnce(true); }
EndAtOnceOnTermination::~EndAtOnceOnTermination() { RequireBackend().SetEndAtOnce(false); }

namespace {
// Deeper than this, a Halt from inside a hook skips the hooks: a hook that
// keeps adding a hook and halting cannot recurse without end.
constexpr int kMaxHaltDepth = 4;

struct HaltDepthGuard {
  HaltDepthGuard() { ++State().haltDepth; }
  ~HaltDepthGuard() { --State().haltDepth; }
  HaltDepthGuard(const HaltDepthGuard&) = delete;
  HaltDepthGuard& operator=(const HaltDepthGuard&) = delete;
};
}  // namespace

void Halt(int exitCode) {
  ConsoleState& s = State();
  Backend& backend = RequireBackend();
  {
    HaltDepthGuard guard;
    // Each hook leaves the list before it runs, so it runs once even when it
    // halts itself; the inner Halt then runs the hooks still waiting.
    while (s.haltDepth <= kMaxHaltDepth && !s.haltHooks.empty()) {
      std::function<void()> hook = std::move(s.haltHooks.back());
      s.haltHooks.pop_back();
      hook();
    }
  }
  PresentNow();
  backend.End(exitCode);
  std::abort();  // a backend whose End returned: nothing sane is left to do
}

void SayAfterEnd(std::string line) { RequireBackend().SayAfterEnd(std::move(line), false); }

void EndingByUser() {
  Backend& backend = RequireBackend();
  backend.KeepLastScreenAtEnd(false);
  backend.SayAfterEnd(kEndedByUser, true);
}

void EndOnCtrlC() {
  EndingByUser();
  Halt(0);
}

void InputOutputError(int code, std::string_view what) {
  ScreenModel& screen = State().screen;
  screen.SetWindow(1, 1, kScreenColumns, kScreenRows);
  screen.GoTo(1, kScreenRows);
  screen.SetAttribute(kStartupAttribute);
  std::string text = "Input/output error " + std::to_string(code) + ": ";
  text += what;
  // Column 80 of the last row would scroll the screen: the text stops short.
  const std::size_t room = kScreenColumns - 1;
  if (text.size() > room) text.resize(room);
  Write(text);
  ClearToEndOfLine();
  Halt(code >= 1 && code <= 255 ? code : 1);
}

}  // namespace platform
