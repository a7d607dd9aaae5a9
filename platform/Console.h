// The text-screen, keyboard, sound, clock, printer and program-end services
// that every program of the system is written against.
//
// The screen is an 80 x 25 grid of cells, each holding a code-page-437
// character code and a colour attribute (low nibble foreground 0..15, bits
// 4..6 background 0..7). The semantics are those of a PC text screen:
// there is always one current window; cursor positions are relative to it,
// 1-based; writing advances the cursor, wraps at the window's right edge and
// scrolls the window up one row past its bottom-right cell.
//
// The cell model itself is shared by all backends; a backend only presents
// it (a real terminal, or nothing at all in tests) and supplies keys, time,
// sound and the printer. Install a backend with UseBackend before the first
// call; the programs' main() installs the terminal backend, tests install a
// MemoryBackend.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct DateTime {
  int year;    // four digits
  int month;   // 1..12
  int day;     // 1..31
  int hour;    // 0..23
  int minute;  // 0..59
  int second;  // 0..59
};

// --- Screen -----------------------------------------------------------------

// Makes the rectangle (screen coordinates) the current window and puts the
// cursor in its top-left cell. A rectangle with x1 > x2, y1 > y2 or a corner
// outside 1..80 x 1..25 is ignored: the previous window stays current.
void SetWindow(int x1, int y1, int x2, int y2);

// Moves the cursor to (column, row) relative to the current window. A
// position outside the window is ignored; the cursor stays where it was.
void GoTo(int column, int row);

// The cursor position relative to the current window (1-based).
int CursorColumn();
int CursorRow();

// Current window rectangle in screen coordinates.
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();

// Foreground 0..15; background uses the low three bits only.
void SetForeground(int color);
void SetBackground(int color);

// The current text attribute as a whole (foreground | background << 4).
std::uint8_t TextAttribute();
void SetTextAttribute(std::uint8_t attribute);

// Sets the current attribute back to the one in effect at start-up (light
// grey on black on every backend here).
void RestoreStartupAttribute();

// Fills the current window with blanks in the current attribute; the cursor
// goes to the window's top-left cell.
void ClearWindow();

// Blanks the cells from the cursor to the window's right edge in the current
// attribute; the cursor does not move.
void ClearToEndOfLine();

// Writes at the cursor in the current attribute. Every byte is a CP437 code
// and is stored as such, except: 7 sounds the bell, 8 moves the cursor one
// column left (not past the window's left edge) without erasing, 10 moves it
// one row down (scrolling at the bottom), 13 moves it to the left edge.
void Write(char c);
void Write(std::string_view text);
// GoTo(column, row), then Write(text): one call for a count that changes
// with every record of a pass.
void WriteAt(int column, int row, std::string_view text);

// A string shorter than width is preceded by blanks up to the width; an empty
// string gives width blanks (none when width <= 0).
void WritePadded(std::string_view text, int width);
// A single character with width n gives n - 1 blanks then the character.
void WritePadded(char c, int width);

// Integers in decimal, as the programs write counts.
void WriteNumber(long long value);
void WriteNumberPadded(long long value, int width);

// --- Sound and time -----------------------------------------------------------

void Sound(int hertz);
void NoSound();
// Waits; the screen is brought up to date first.
void Delay(int milliseconds);
DateTime Now();
// The local time of the system clock: the terminal backend's clock, and
// Now's before any backend is installed (a program without a screen, such
// as qel, whose keyed-file errors are dated too).
DateTime SystemClockNow();

// --- Keyboard ---------------------------------------------------------------

// Next key's character code, waiting until one is typed, without echo. An
// extended key comes as 0, and the next ReadKey returns its PC scan code.
// The screen is brought up to date before waiting.
std::uint8_t ReadKey();

// True when a key, or the second half of an extended key, is waiting.
bool KeyPressed();

// True when input has already arrived that the program has not read (keys
// typed ahead, a paste). Unlike KeyPressed it never waits out the rest of an
// escape sequence.
bool InputWaiting();

// Returns once the user can see the screen. While the terminal is too small
// to show it, waits (the screen comes back as it is when the terminal is
// enlarged); keys typed meanwhile are dropped, and a Ctrl-C ends the wait
// and stays to be read.
void WaitWhileHidden();

// Reads one line with echo at the cursor (current attribute) and Backspace
// editing, up to Enter, which is not echoed; at most 127 characters are
// accepted. Extended keys are ignored; Ctrl-C ends the program (EndOnCtrlC).
// Returns the characters typed.
std::string ReadLine();

// --- Printer ----------------------------------------------------------------

// Sends bytes to the printer unchanged. Returns 0, or a DOS-style error code
// when the bytes could not all be written (the caller must not ignore it).
int PrinterWrite(std::string_view bytes);

// One printed listing or report is one job: the programs mark where it starts
// and where it ends. Bytes printed outside a job go with the next one; bytes
// left after the last job are not sent on their own when the printer is a
// print command or a pipe (a file or device receives every byte at once).
// PrinterEndJob returns 0, or the code when finishing the job failed (the
// print command's exit status, say).
void PrinterBeginJob();
int PrinterEndJob();

// The cause of the last printer failure `code` in words (PrinterFailure.h).
std::string PrinterFailureCause(int code);

// --- Program end --------------------------------------------------------------

// Registers work to do whenever the program ends through Halt (normal end,
// FatalExit, a termination signal handled by the backend). Hooks run once,
// most recently added first, before the backend ends the program.
void AddHaltHook(std::function<void()> hook);

// For work during which every file is at each instant as a kill would
// leave it, so that stopping anywhere is safe: while one of these lives, a
// termination signal (SIGTERM, SIGHUP or the terminal closed, SIGINT sent
// from outside) ends the program at once with 128 + the signal's number,
// the terminal put back and no halt hook run, instead of at the next key
// read; a signal that came just before is acted on as the scope opens.
class EndAtOnceOnTermination {
 public:
  EndAtOnceOnTermination();
  ~EndAtOnceOnTermination();
  EndAtOnceOnTermination(const EndAtOnceOnTermination&) = delete;
  EndAtOnceOnTermination& operator=(const EndAtOnceOnTermination&) = delete;
};

// Ends the program with the exit code: runs the halt hooks, lets the backend
// restore the terminal (leaving the last screen readable) and exits. The
// memory backend throws platform::Halted instead, for tests to catch.
[[noreturn]] void Halt(int exitCode);

// A line printed on standard error once the program's screen is gone,
// however the program ends: what to do next, where the screen itself must
// keep its own words.
void SayAfterEnd(std::string line);

// Ctrl-C as the keyboard gives it, and what a program says when it ends on
// one.
inline constexpr std::uint8_t kCtrlCKey = 3;
inline constexpr char kEndedByUser[] = "Program terminated by user";

// Makes the coming Halt an end the user asked for: the terminal is given
// back as it was before the program started, as a normal end does, instead
// of keeping the last screen on it, and kEndedByUser is the first line said
// after the end.
void EndingByUser();

// Ctrl-C where a program reads a key or a line of its own (a DOS line input
// ends the program there too): EndingByUser, then Halt(0).
[[noreturn]] void EndOnCtrlC();

// The run-time input/output error report: a failed read or write that is
// followed by an input/output check (the configuration file, the printer).
// Shows "Input/output error <code>: <what>" on row 25 (cut to 79 columns)
// and ends the program
// with a non-zero exit code (the code itself, or 1 above 255).
[[noreturn]] void InputOutputError(int code, std::string_view what);

}  // namespace platform
