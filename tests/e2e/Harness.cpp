#include "tests/e2e/Harness.h"

#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

// Each server has a socket of its own, so one fixed session name can serve them all without a
// clash.
constexpr char kSessionName[] = "e2e";

// Starts argv with posix_spawn: nothing is allocated between the fork and
// the exec (a fork in a process with threads may copy a lock another thread
// holds, and the child would wait on it for ever). Standard input is
// /dev/null unless `input` names a descriptor; `output`/`error` (not -1) are
// the child's standard output and error. Returns the child, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& directory, int input,
            int output, int error, bool newSession) {
  // The pointers refer to the strings in argv, which must stay unchanged until the spawn returns.
  // The list has to end with a null pointer.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  // The duplicate made by dup2 is not close-on-exec, so the child keeps its outputs while the
  // O_CLOEXEC originals vanish at the exec.
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  if (error >= 0) posix_spawn_file_actions_adddup2(&actions, error, STDERR_FILENO);
  // The directory changes in the child alone; the test process, whose threads share one working
  // directory, stays where it is.
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (newSession) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = -1;
  // The result is an error number, not -1 with errno. The child variable is reset because its
  // value is unspecified after a failure.
  if (posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ) != 0) child = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// Every tmux server this process starts is named to a watchdog: a shell in
// a session of its own that reads the socket names until this process is
// gone, however it ends (a failed assertion, an exception, the test
// runner's kill at a timeout), and then stops each of those servers (twice:
// a server whose start was under way may appear after the first pass).
void WatchServer(const std::string& socket) {
  static std::mutex lock;
  // The write end of the watchdog's pipe, shared by all sessions and left open on purpose: the
  // kernel closes it when this process ends, and that end of file lets the shell's read loop
  // finish.
  static int names = -1;
  std::lock_guard<std::mutex> held(lock);
  if (names < 0) {
    int fds[2];
    // O_CLOEXEC keeps the write end out of other children. A tmux server that inherited it would
    // hold the pipe open, and the watchdog would never see this process end. After a failure names
    // stays -1, so the next session tries again.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t watchdog = Spawn(
        {"/bin/sh", "-c",
         "sockets=; while read -r s; do sockets=\"$sockets $s\"; done; "
         "for pass in 1 2; do for s in $sockets; do tmux -L \"$s\" kill-server 2>/dev/null; done; "
         "sleep 1; done"},
        "", fds[0], -1, -1, true);
    close(fds[0]);
    if (watchdog < 0) {
      close(fds[1]);
      return;
    }
    names = fds[1];
  }
  // The newline completes one read in the shell loop; without it names would run together.
  const std::string line = socket + "\n";
  [[maybe_unused]] ssize_t n = write(names, line.data(), line.size());
}

// Runs argv, collecting both outputs. Standard input is /dev/null.
RunResult Run(const std::vector<std::string>& argv, const std::string& directory) {
  int outPipe[2];
  int errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = Spawn(argv, directory, -1, outPipe[1], errPipe[1], false);
  if (child < 0) {
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    RunResult failed;
    failed.status = 127;
    failed.err = "cannot start " + argv[0];
    return failed;
  }
  // The parent must drop its copies of the write ends, or the reads below would never reach end of
  // file.
  close(outPipe[1]);
  close(errPipe[1]);
  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  // Both pipes are drained together. Reading one to its end first could hang for ever, with the
  // child blocked on the other pipe once that is full.
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a hang-up included, so that remaining bytes are taken before
      // the read returns 0. A finished pipe has descriptor -1, which poll ignores.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  // The child is reaped only after both pipes have ended, so a descendant that still holds an
  // output keeps Run waiting too.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal is reported as a shell does: signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// A final newline adds no empty line, but empty lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Joins the rows into one line with single blanks, so that text wrapped between words can be
// found. The rows "RUN THE " and " INST" give "RUN THE INST ". A word broken across two rows gets
// a blank inside it and will not match.
std::string Flatten(const std::vector<std::string>& rows) {
  std::string flat;
  for (const std::string& row : rows) {
    for (char c : row) {
      if (c == ' ' || c == '\n') {
        if (!flat.empty() && flat.back() != ' ') flat += ' ';
      } else {
        flat += c;
      }
    }
    if (!flat.empty() && flat.back() != ' ') flat += ' ';
  }
  return flat;
}

// Brings the wanted text to the form Flatten gives the screen: leading blanks go and each run
// becomes one blank. Both must follow the same rule, or WaitForWords would miss text that is
// there.
std::string CollapseBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

template <typename Predicate>
bool PollUntil(int timeoutMs, Predicate done) {
  return test_support::WaitUntil(done, std::chrono::milliseconds(timeoutMs));
}

// The process number separates test processes that run at once, the counter separates sessions
// within one, and the random part helps when a process number is used again.
std::string UniqueName() {
  static std::atomic<int> counter{0};
  std::random_device random;
  return "qel-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(random() % 100000);
}

// A stray continuation byte counts as one, so ParseCells always moves forward. A lead byte 0xC3
// gives 2 and 0xE2 gives 3.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Applies one SGR parameter list ("1;37;44", "38;5;12") to the pen.
void ApplySgr(const std::string& parameters, Cell* pen) {
  // The added semicolon closes the last item. An empty item counts as 0, so the empty list of a
  // bare ESC [ m resets the pen.
  std::vector<int> values;
  std::string item;
  for (char c : parameters + ";") {
    if (c == ';' || c == ':') {
      values.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
      item.clear();
    } else {
      item += c;
    }
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0) {
      *pen = Cell{};
    } else if (v == 1) {
      pen->bold = true;
    } else if (v == 22) {
      pen->bold = false;
    } else if (v == 4) {
      pen->underline = true;
    } else if (v == 24) {
      pen->underline = false;
    } else if (v == 7) {
      pen->reverse = true;
    } else if (v == 27) {
      pen->reverse = false;
    } else if (v >= 30 && v <= 37) {
      pen->fg = v - 30;
    } else if (v >= 40 && v <= 47) {
      pen->bg = v - 40;
    } else if (v >= 90 && v <= 97) {
      pen->fg = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      pen->bg = v - 100 + 8;
    } else if (v == 39) {
      pen->fg = -1;
    } else if (v == 49) {
      pen->bg = -1;
    } else if ((v == 38 || v == 48) && i + 1 < values.size()) {
      // The colour's own parameters are skipped, or they would be read as attributes: in "38;5;12"
      // the 5 and the 12 are consumed and fg becomes 12. An unknown form leaves the default
      // colour, -1.
      int color = -1;
      if (values[i + 1] == 5 && i + 2 < values.size()) {
        color = values[i + 2];
        i += 2;
      } else if (values[i + 1] == 2 && i + 4 < values.size()) {
        color = 256;  // direct colour: not a palette number
        i += 4;
      }
      (v == 38 ? pen->fg : pen->bg) = color;
    }
  }
}

// What a character of the DEC line-drawing set (the terminal's alternate
// character set) shows, as UTF-8; the character itself outside it.
std::string LineDrawingGlyph(char c) {
  static const char* const kGlyphs[] = {
      "◆", "▒", "␉", "␌", "␍", "␊", "°", "±", "␤", "␋", "┘", "┐", "┌", "└", "┼", "⎺",
      "⎻", "─", "⎼", "⎽", "├", "┤", "┴", "┬", "│", "≤", "≥", "π", "≠", "£", "·"};
  if (c >= '`' && c <= '~') return kGlyphs[c - '`'];
  switch (c) {
    case '+': return "→";
    case ',': return "←";
    case '-': return "↑";
    case '.': return "↓";
    case '0': return "█";
    default: return std::string(1, c);
  }
}

// Parses capture-pane -e output into rows of cells. tmux marks cells of the
// line-drawing set with SO ... SI around them.
std::vector<std::vector<Cell>> ParseCells(const std::string& text) {
  std::vector<std::vector<Cell>> rows(1);
  Cell pen;
  bool lineDrawing = false;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x0e || c == 0x0f) {
      lineDrawing = c == 0x0e;
      ++i;
    } else if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
      if (end < text.size() && text[end] == 'm') ApplySgr(text.substr(i + 2, end - i - 2), &pen);
      i = end + 1;
    } else if (c == 0x1b && i + 1 < text.size() && text[i + 1] == ']') {
      std::size_t end = i + 2;  // OSC: up to BEL or ESC backslash
      while (end < text.size() && text[end] != '\a' &&
             !(text[end] == 0x1b && end + 1 < text.size() && text[end + 1] == '\\')) {
        ++end;
      }
      i = end + (end < text.size() && text[end] == '\a' ? 1 : 2);
    } else if (c == 0x1b) {
      i += 2;
    } else {
      Cell cell = pen;
      const std::size_t n = Utf8Length(c);
      cell.text = lineDrawing && n == 1 ? LineDrawingGlyph(static_cast<char>(c)) : text.substr(i, n);
      rows.back().push_back(cell);
      i += n;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// ANSI has red in bit 0 and blue in bit 2, the PC the other way round, so 1 and 4 change places,
// as do 3 and 6.
constexpr int kPcFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bright colours have 8 added, by bold or by the ANSI numbers 8 to 15: bold 3 gives 14, and 9
// gives 12. Numbers from 16 up have no PC equivalent here and give -1.
int PcColor(int ansi, bool bold, int whenDefault) {
  if (ansi < 0) return whenDefault | (bold ? 8 : 0);
  if (ansi < 8) return kPcFromAnsi[ansi] | (bold ? 8 : 0);
  if (ansi < 16) return kPcFromAnsi[ansi - 8] | 8;
  return -1;
}

// The wait status of an ended, not yet reaped process (field 52 of
// /proc/<pid>/stat), as an exit code (128 + n for signal n).
std::optional<int> ZombieExitStatus(int pid) {
  if (pid <= 0) return std::nullopt;
  const std::string stat = test_support::ReadFileIfAny("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself hold blanks or a ')', so fields are
  // counted from the last one.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::vector<std::string> values;
  std::string value;
  while (fields >> value) values.push_back(value);
  // values[0] is field 3 (the state); field 52 is values[49].
  if (values.size() < 50 || values[0] != "Z") return std::nullopt;
  // The field is a raw wait status: 768 is exit code 3, and 9 is death by signal 9, returned as
  // 137.
  const int wait = std::atoi(values[49].c_str());
  if (WIFEXITED(wait)) return WEXITSTATUS(wait);
  if (WIFSIGNALED(wait)) return 128 + WTERMSIG(wait);
  return std::nullopt;
}

// True while the process sleeps in a call that waits for input (what the
// programs do between keys), or has ended. /proc/<pid>/syscall names the
// call a sleeping process is in; "running" while it runs.
bool WaitsForInputOrEnded(int pid) {
  if (pid <= 0) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string stat = test_support::ReadFileIfAny(proc + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return true;  // reaped: gone
  const char state = close + 2 < stat.size() ? stat[close + 2] : '?';
  if (state == 'Z' || state == 'X') return true;
  if (state != 'S') return false;
  const std::string call = test_support::ReadFileIfAny(proc + "/syscall");
  const long number = std::atol(call.c_str());
  // The digit check matters because atol gives 0 for "running", and 0 is the number of read on
  // x86-64: a busy process would pass for a waiting one.
  if (call.empty() || !std::isdigit(static_cast<unsigned char>(call[0]))) return false;
  // Some architectures, such as arm64, have no plain poll or select call, hence the condition
  // around those two.
  for (const long waiting : {long{SYS_read}, long{SYS_ppoll}, long{SYS_pselect6},
#ifdef SYS_poll
                             long{SYS_poll}, long{SYS_select},
#endif
                             long{SYS_epoll_pwait}}) {
    if (number == waiting) return true;
  }
  return false;
}

}  // namespace

// Reverse video swaps the roles, so the ink is then the cell's background colour. Bold brightens
// only the foreground of an unreversed cell: "1;37;44" gives 15 here and 1 in PcBackground.
int PcForeground(const Cell& cell) {
  return cell.reverse ? PcColor(cell.bg, false, 0) : PcColor(cell.fg, cell.bold, 7);
}

int PcBackground(const Cell& cell) {
  return cell.reverse ? PcColor(cell.fg, false, 7) : PcColor(cell.bg, false, 0);
}

Session::Session(const std::string& command, Options options)
    : socket_(UniqueName()), target_(kSessionName), options_(std::move(options)) {
  configPath_ = test_support::MakeTempDirectory("e2e") + "/tmux.conf";
  {
    std::ofstream config(configPath_);
    config << "set -g remain-on-exit on\n"
              "set -g remain-on-exit-format \"\"\n"
              "set -g status off\n"
              "set -g history-limit 0\n"
              "set -g default-terminal \""
           << options_.term << "\"\n";
  }
  WatchServer(socket_);
  std::string paneCommand = command;
  if (options_.keepPane) {
    const std::string dir = std::filesystem::path(configPath_).parent_path();
    pidPath_ = dir + "/program.pid";
    statusPath_ = dir + "/program.status";
    // The inner shell's process id is the program's once it execs it; the
    // status is written whole under another name and then renamed, so a
    // reader never sees half of it.
    paneCommand = "trap : INT; /bin/sh -c " + ShellQuote("echo $$ >" + ShellQuote(pidPath_) + "; " + command) +
                  "; echo $? >" + ShellQuote(statusPath_ + ".new") + "; mv " +
                  ShellQuote(statusPath_ + ".new") + " " + ShellQuote(statusPath_) +
                  "; while :; do sleep 3600; done";
  }
  int status = 0;
  const std::string out =
      Tmux({"new-session", "-d", "-s", kSessionName, "-x", std::to_string(options_.columns), "-y",
            std::to_string(options_.rows), "-c", options_.directory, "-e", "LANG=" + options_.locale,
            "-e", "LC_ALL=" + options_.locale, paneCommand},
           &status);
  if (status != 0) {
    Tmux({"kill-server"});
    throw std::runtime_error("tmux new-session failed: " + out);
  }
  panePid_ = ProgramPid();
}

Session::~Session() {
  // The server goes first, as it uses the configuration's directory. After CloseTerminal this
  // command merely fails, and its status is not looked at.
  Tmux({"kill-server"});
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(configPath_).parent_path(), ignored);
}

// The socket and configuration options keep the session apart from the user's own tmux. Error text
// is joined to the output, so a caller that must tell failure from an answer has to ask for the
// status.
std::string Session::Tmux(const std::vector<std::string>& arguments, int* status) {
  std::vector<std::string> argv = {"tmux", "-u", "-L", socket_, "-f", configPath_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  RunResult result = Run(argv, "");
  if (status != nullptr) *status = result.status;
  return result.out + result.err;
}

std::string Session::Query(const std::string& format) {
  std::string out = Tmux({"display-message", "-p", "-t", target_, format});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Bytes go as hexadecimal, so tmux does not take them for key names: "Q" is sent as 51 and "\r" as
// 0d. One command carries them all, which keeps their order.
void Session::Type(std::string_view bytes) {
  if (bytes.empty()) return;
  std::vector<std::string> arguments = {"send-keys", "-t", target_, "-H"};
  char hex[4];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    arguments.emplace_back(hex);
  }
  Tmux(arguments);
}

std::vector<std::string> Session::Rows() {
  return SplitLines(Tmux({"capture-pane", "-p", "-t", target_}));
}

std::string Session::Screen() {
  std::string screen;
  for (const std::string& row : Rows()) screen += row + "\n";
  return screen;
}

// The text must lie within one row; WaitForWords finds text that wraps. A negative timeout means
// the session's own, here and in the other waits.
bool Session::WaitForText(std::string_view text, int timeoutMs) {
  return PollUntil(timeoutMs < 0 ? options_.timeoutMs : timeoutMs, [&] {
    for (const std::string& row : Rows()) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  });
}

bool Session::WaitForWords(std::string_view text, int timeoutMs) {
  const std::string wanted = CollapseBlanks(text);
  return PollUntil(timeoutMs < 0 ? options_.timeoutMs : timeoutMs,
                   [&] { return Flatten(Rows()).find(wanted) != std::string::npos; });
}

// A capture without rows counts as gone.
bool Session::WaitForTextGone(std::string_view text, int timeoutMs) {
  return PollUntil(timeoutMs < 0 ? options_.timeoutMs : timeoutMs, [&] {
    for (const std::string& row : Rows()) {
      if (row.find(text) != std::string::npos) return false;
    }
    return true;
  });
}

std::optional<std::string> Session::SettledScreen(int timeoutMs) {
  // Each capture is a command that tmux's loop runs after taking in what
  // the pane's terminal had ready, so two equal captures while the program
  // waits leave nothing it wrote unshown.
  std::optional<std::string> settled;
  std::string previous;
  bool waited = false;
  PollUntil(timeoutMs < 0 ? options_.timeoutMs : timeoutMs, [&] {
    // The process is checked before the capture, and both this round and the last must have found
    // it waiting. A program caught computing starts the comparison afresh, even if the screen has
    // not changed yet.
    const bool waiting = WaitsForInputOrEnded(panePid_);
    std::string now = Screen();
    const bool same = waited && waiting && now == previous;
    waited = waiting;
    previous = std::move(now);
    if (same) settled = previous;
    return same;
  });
  return settled;
}

// -e keeps the colour escapes and -N the trailing blanks, so coloured blanks at the end of a row
// get cells too.
std::vector<std::vector<Cell>> Session::Cells() {
  return ParseCells(Tmux({"capture-pane", "-p", "-e", "-N", "-t", target_}));
}

// Columns and rows count from 1, so (1, 1) is cells[0][0]. A place outside the capture gives a
// default cell, not an error.
Cell Session::CellAt(int column, int row) {
  const auto cells = Cells();
  if (row < 1 || static_cast<std::size_t>(row) > cells.size()) return Cell{};
  const auto& line = cells[static_cast<std::size_t>(row - 1)];
  if (column < 1 || static_cast<std::size_t>(column) > line.size()) return Cell{};
  return line[static_cast<std::size_t>(column - 1)];
}

void Session::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", target_, "-x", std::to_string(columns), "-y",
        std::to_string(rows)});
}

// Only output written after this call is copied, escapes included, and it is added to what the
// file holds. A shell runs the command, hence the quoting.
void Session::CaptureOutput(const std::string& path) {
  Tmux({"pipe-pane", "-O", "-t", target_, "cat >> " + ShellQuote(path)});
}

void Session::CloseTerminal() { Tmux({"kill-server"}); }

int Session::ProgramPid() {
  if (!options_.keepPane) return std::atoi(Query("#{pane_pid}").c_str());
  int pid = 0;
  PollUntil(options_.timeoutMs, [&] {
    const std::string text = test_support::ReadFileIfAny(pidPath_);
    if (text.empty() || text.back() != '\n') return false;
    pid = std::atoi(text.c_str());
    return true;
  });
  return pid;
}

std::optional<int> Session::WaitForExit(int timeoutMs) {
  std::optional<int> status;
  if (options_.keepPane) {
    PollUntil(timeoutMs < 0 ? options_.timeoutMs : timeoutMs, [&] {
      const std::string text = test_support::ReadFileIfAny(statusPath_);
      if (text.empty()) return false;
      status = std::atoi(text.c_str());
      return true;
    });
    return status;
  }
  PollUntil(timeoutMs < 0 ? options_.timeoutMs : timeoutMs, [&] {
    // Fields may be empty (no status after a signal), hence the separators.
    const std::string fields = Query("#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}");
    const std::size_t first = fields.find(':');
    const std::size_t second = fields.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    if (fields.substr(0, first) != "1") return false;
    const std::string code = fields.substr(first + 1, second - first - 1);
    const std::string signo = fields.substr(second + 1);
    if (code.empty() && signo.empty()) {
      // tmux does not always collect the status of a pane's program (the
      // zombie stays unreaped); the kernel still has it.
      const std::optional<int> fromKernel = ZombieExitStatus(panePid_);
      if (!fromKernel) return false;
      status = *fromKernel;
      return true;
    }
    if (!code.empty()) {
      status = std::atoi(code.c_str());
    } else {
      status = 128 + std::atoi(signo.c_str());
    }
    return true;
  });
  return status;
}

// A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
// opens them again: it's becomes 'it'\''s'. Empty text gives '', still one argument.
std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

RunResult RunWithoutTerminal(const std::vector<std::string>& argv, const std::string& directory) {
  return Run(argv, directory);
}

}  // namespace e2e
