// End-to-end harness: runs a real program in a pseudo-terminal of a real
// terminal emulator (tmux), types exact byte sequences into it and reads the
// screen back as text and as per-cell colours.
//
//   e2e::Session session("/path/to/software_db", {.directory = dir});
//   ASSERT_TRUE(session.WaitForText("QEL"));
//   session.Type(e2e::keys::kF2);
//   session.Type("ABC" + std::string(e2e::keys::kEnter));
//   EXPECT_EQ(session.CellAt(1, 1).text, "╔");
//   EXPECT_EQ(e2e::PcBackground(session.CellAt(2, 2)), 1);  // blue
//   session.Type("q");
//   EXPECT_EQ(session.WaitForExit(), 0);
//
// A test finds the program through a compile definition set in its
// CMakeLists.txt, e.g.
//   target_compile_definitions(my_e2e_tests PRIVATE
//     SOFTWARE_DB_PATH="$<TARGET_FILE:software_db>")
// links qel_e2e_harness, and labels its tests `e2e`.
//
// Every session has a tmux server of its own (a unique socket), killed when
// the session object goes away. The pane stays readable after the program
// ends (remain-on-exit), so its exit status can be checked; its last screen
// may be lost, though: tmux closes a pane whose program has ended as soon
// as it learns of the end, dropping whatever output it had not read yet.
// A program that shows something and ends at once is therefore run with
// `keepPane`, which keeps the pane's terminal open after the program ends.
// Waits poll the pane and give up after a timeout; a timeout is reported as
// a failure value (false, nullopt), never as a pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/WaitUntil.h"

namespace e2e {

// What xterm sends for the keys (tmux passes the bytes on unchanged).
namespace keys {
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kF3 = "\x1bOR";
inline constexpr std::string_view kF4 = "\x1bOS";
inline constexpr std::string_view kF5 = "\x1b[15~";
inline constexpr std::string_view kF10 = "\x1b[21~";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kInsert = "\x1b[2~";
inline constexpr std::string_view kDelete = "\x1b[3~";
inline constexpr std::string_view kPageUp = "\x1b[5~";
inline constexpr std::string_view kPageDown = "\x1b[6~";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kCtrlS = "\x13";
inline constexpr std::string_view kCtrlQ = "\x11";
inline constexpr std::string_view kCtrlY = "\x19";
}  // namespace keys

// One screen cell as the terminal emulator shows it. Colours are terminal
// colour numbers (0..255, ANSI order: 1 red, 4 blue), -1 for the default.
struct Cell {
  std::string text = " ";  // the glyph, UTF-8
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
};

// The PC colour (0..15; 1 blue, 4 red, 15 white) a cell's colours stand for:
// ANSI order translated, a bold base foreground counted as bright, the
// default colours as light grey (7) on black (0).
int PcForeground(const Cell& cell);
int PcBackground(const Cell& cell);

struct Options {
  std::string directory = ".";  // working directory of the program
  int columns = 80;
  int rows = 25;
  std::string term = "tmux-256color";  // TERM inside the pane
  std::string locale = "C.UTF-8";      // LANG and LC_ALL inside the pane
  // Default for every wait (see tests/support/WaitUntil.h).
  int timeoutMs = static_cast<int>(test_support::kPatience.count());
  // The pane's own process is a shell that runs `command` and, once it has
  // ended, keeps the terminal open with everything the program wrote on
  // it. ProgramPid() and WaitForExit() still name the program and its
  // status. The shell catches Ctrl-C's SIGINT so that it outlives a program
  // ended by it; CloseTerminal() ends it.
  bool keepPane = false;
};

class Session {
 public:
  // Starts `command` (run by the shell, so it may hold arguments or a
  // short script; quote paths with ShellQuote) in a new pane.
  explicit Session(const std::string& command, Options options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Types the bytes exactly as given.
  void Type(std::string_view bytes);

  // The pane's rows as text (UTF-8, trailing blanks trimmed by tmux).
  std::vector<std::string> Rows();
  // The rows joined with '\n'.
  std::string Screen();
  // True once `text` appears within one row (timeout in ms, <0: default).
  bool WaitForText(std::string_view text, int timeoutMs = -1);
  // True once `text` appears in the screen read as running text: rows
  // joined and every run of blanks and line ends taken as one blank. For
  // messages the program wraps over several rows.
  bool WaitForWords(std::string_view text, int timeoutMs = -1);
  // True once the text is gone from every row.
  bool WaitForTextGone(std::string_view text, int timeoutMs = -1);
  // The screen once the program has drawn all of it: the program waits for
  // a key (asleep polling or reading its terminal) or has ended, and two
  // captures in a row agree. nullopt at the timeout.
  std::optional<std::string> SettledScreen(int timeoutMs = -1);

  // The pane's cells with their colours; rows()[y - 1][x - 1]. A cell of
  // the terminal's line-drawing set holds the glyph it shows ("┌" for 'l').
  std::vector<std::vector<Cell>> Cells();
  // One cell, 1-based; a blank default cell outside the captured area.
  Cell CellAt(int column, int row);

  // Changes the pane's size (the program gets SIGWINCH).
  void Resize(int columns, int rows);
  // The process id of the pane's program (the shell when the command is a
  // script).
  int ProgramPid();
  // The exit status of the pane's program once it has ended (128 + n when
  // killed by signal n), or nullopt when it is still running at the timeout.
  std::optional<int> WaitForExit(int timeoutMs = -1);

  // Ends the terminal emulator: the program's terminal hangs up (SIGHUP,
  // end of input). Nothing of the session can be read afterwards.
  void CloseTerminal();

  // From now on appends every byte the pane's program writes to `path`
  // (what the terminal receives, escape sequences included).
  void CaptureOutput(const std::string& path);

  // A tmux format expanded for the pane, e.g. "#{alternate_on}" (1 while the
  // program shows the alternate screen), "#{cursor_x}".
  std::string Query(const std::string& format);

  const std::string& Socket() const { return socket_; }

 private:
  std::string Tmux(const std::vector<std::string>& arguments, int* status = nullptr);

  std::string socket_;
  std::string target_;
  std::string configPath_;
  std::string pidPath_;     // with keepPane: the program's process id
  std::string statusPath_;  // with keepPane: its exit status, once it ended
  Options options_;
  int panePid_ = 0;
};

// `text` quoted for the shell.
std::string ShellQuote(std::string_view text);

// Runs argv directly (no shell, no terminal), standard input from
// /dev/null; collects standard output and error and the exit status.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};
RunResult RunWithoutTerminal(const std::vector<std::string>& argv, const std::string& directory);

}  // namespace e2e
