#include "platform/terminal/TerminalBackend.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/ScreenModel.h"
#include "platform/Cp437.h"
#include "platform/Signals.h"
#include "platform/terminal/NarrowGlyphs.h"
#include "platform/terminal/TerminalType.h"
#include "platform/terminal/TooSmallMessage.h"

namespace platform::terminal {
namespace {

// The bytes that put the terminal back to normal: attributes off, cursor
// visible, keypad and alternate screen left. Captured while curses runs, for
// the crash handler, which cannot ask terminfo itself.
std::string ResetSequence() {
  std::string bytes;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* cap = tigetstr(const_cast<char*>(name));
    if (cap != nullptr && cap != reinterpret_cast<char*>(-1)) bytes += cap;
  }
  return bytes;
}

// Raw keys: no echo, no line editing, no signals from Ctrl-C/Ctrl-\/Ctrl-Z,
// no XON/XOFF so that Ctrl-S and Ctrl-Q arrive, no CR/NL translation, all
// eight bits.
void MakeRaw(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) return;
  modes.c_iflag &= ~(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &modes);
}

// Reads of what was already typed before a key is handed out, at most.
constexpr int kMaxReadsAhead = 64;

}  // namespace

TerminalBackend::~TerminalBackend() { Close(false); }

bool TerminalBackend::Open(const std::string& printerPath, std::string* error) {
  if (!UsableTerminalType(error)) return false;
  std::setlocale(LC_ALL, "");
  // A terminal in another encoding cannot read UTF-8: it gets the narrow
  // glyphs (NarrowGlyphs.h) instead.
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  const char* type = std::getenv("TERM");
  decoder_ = KeyDecoder(ShiftedFunctionKeysOf(type != nullptr ? type : ""));
  haveSavedModes_ = tcgetattr(STDIN_FILENO, &savedModes_) == 0;
  // Before curses starts, which otherwise installs handlers of its own for
  // SIGTERM, SIGINT and SIGWINCH.
  signals::Install();

  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    *error = std::string("cannot use the terminal type \"") + std::getenv("TERM") + "\"";
    return false;
  }
  screen_ = screen;
  set_term(screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // sequences are decoded by KeyDecoder
  meta(stdscr, TRUE);
  typeahead(-1);          // never cut a screen update short for typing
  set_escdelay(KeyDecoder::kEscapeWaitMs);
  MakeRaw(STDIN_FILENO);
  def_prog_mode();
  if (has_colors()) start_color();
  depth_ = ChooseColorDepth(has_colors(), COLORS, COLOR_PAIRS);
  InitColorPairs(depth_);
  curs_set(1);
  signals::SetCrashReset(ResetSequence(), haveSavedModes_ ? &savedModes_ : nullptr);

  printer_.Open(printerPath);

  open_ = true;
  gone_ = false;
  halting_ = false;
  shownValid_ = false;
  tooSmall_ = false;
  deferred_ = false;
  erase();
  refresh();
  return true;
}

void TerminalBackend::Close(bool printScreen) {
  if (!open_) return;
  open_ = false;
  signals::SetCrashReset("", nullptr);
  if (!gone_) {
    endwin();
    if (haveSavedModes_) tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes_);
    if (printScreen) {
      TakeSnapshot(CurrentScreen(), &next_);
      for (const std::string& line : ScreenLines(next_, utf8_)) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
      }
      std::fflush(stdout);
    }
    for (const std::string& line : afterEnd_) {
      std::fputs(line.c_str(), stderr);
      std::fputc('\n', stderr);
    }
  }
  afterEnd_.clear();
  printer_.Close();
}

// --- Screen -----------------------------------------------------------------

void TerminalBackend::Present(const ScreenModel& screen, bool urgent) {
  model_ = &screen;
  ServiceEvents();
  if (!open_ || gone_) return;
  if (shownValid_ && screen.Generation() == shownGeneration_) {
    deferred_ = false;
    return;
  }
  if (!urgent && shownValid_ &&
      Clock::now() - lastDraw_ < std::chrono::milliseconds(kBatchMs)) {
    deferred_ = true;
    return;
  }
  Draw();
}

void TerminalBackend::DrawIfDeferred() {
  if (deferred_ && Clock::now() - lastDraw_ >= std::chrono::milliseconds(kBatchMs)) Draw();
}

void TerminalBackend::Draw() {
  if (!open_ || gone_ || model_ == nullptr) return;
  if (TerminalGone()) {
    gone_ = true;
    return;
  }
  lastDraw_ = Clock::now();
  deferred_ = false;
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (rows < kScreenRows || columns < kScreenColumns) {
    if (!tooSmall_ || columns != tooSmallColumns_ || rows != tooSmallRows_) {
      ShowTooSmall(columns, rows);
    }
    return;
  }
  if (tooSmall_ || !shownValid_) {
    tooSmall_ = false;
    shownValid_ = false;
    erase();  // also what lies beyond column 80 and row 25
  }
  TakeSnapshot(*model_, &next_);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const GridCell& cell = next_.At(column, row);
      if (shownValid_ && cell == shown_.At(column, row)) continue;
      const CellStyle style = StyleFor(depth_, cell.attribute);
      attr_t attrs = A_NORMAL;
      if (style.bold) attrs |= A_BOLD;
      if (style.reverse) attrs |= A_REVERSE;
      if (style.underline) attrs |= A_UNDERLINE;
      // At the bottom-right cell curses reports that the cursor cannot move
      // on; the cell itself is stored.
      if (utf8_) {
        const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(cell.code)), L'\0'};
        cchar_t out;
        setcchar(&out, glyph, attrs, style.pair, nullptr);
        mvwadd_wch(stdscr, row - 1, column - 1, &out);
      } else {
        const NarrowGlyph glyph = NarrowGlyphFor(cell.code);
        const chtype character = glyph.lineDrawing ? NCURSES_ACS(glyph.character)
                                                   : static_cast<unsigned char>(glyph.character);
        mvwaddch(stdscr, row - 1, column - 1, character | attrs | COLOR_PAIR(style.pair));
      }
    }
  }
  wmove(stdscr, next_.cursorRow - 1, next_.cursorColumn - 1);
  wnoutrefresh(stdscr);
  doupdate();
  shown_ = next_;
  shownValid_ = true;
  shownGeneration_ = model_->Generation();
}

void TerminalBackend::ShowTooSmall(int columns, int rows) {
  tooSmall_ = true;
  tooSmallColumns_ = columns;
  tooSmallRows_ = rows;
  shownValid_ = false;
  erase();
  wattrset(stdscr, A_NORMAL);
  const std::vector<std::string> lines = WrapWords(TooSmallMessage(columns, rows), columns);
  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < rows; ++i) {
    mvwaddnstr(stdscr, static_cast<int>(i), 0, lines[i].c_str(), columns);
  }
  wmove(stdscr, 0, 0);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalBackend::Resize() {
  if (!open_ || gone_) return;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  clearok(curscr, TRUE);
  shownValid_ = false;
  tooSmall_ = false;
  Draw();
}

bool TerminalBackend::TerminalGone() {
  pollfd p{STDOUT_FILENO, 0, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// --- Events -----------------------------------------------------------------

void TerminalBackend::ServiceEvents() {
  if (halting_) return;
  int signo = signals::PendingTermination();
  if (signo == SIGHUP && TerminalGone()) gone_ = true;
  if (signo == 0 && gone_) signo = SIGHUP;
  if (signo != 0) {
    halting_ = true;
    signals::DrainWake();
    platform::Halt(128 + signo);
  }
  if (signals::TakeResize()) Resize();
}

bool TerminalBackend::ReadInput(int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals::WakeDescriptor(), POLLIN, 0}};
  const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  const int ready = poll(fds, count, timeoutMs);
  if (ready == 0) return false;
  if (ready < 0) return true;  // a signal: the caller looks at it
  if (count == 2 && fds[1].revents != 0) {
    signals::DrainWake();
    // A resize is taken in before the keys that came with it: keys typed
    // at a terminal too small to show the screen must not count.
    ServiceEvents();
  }
  if (fds[0].revents != 0) {
    unsigned char bytes[256];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) decoder_.Feed(bytes[i]);
      if (tooSmall_) decoder_.DropTyping();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // End of input or EIO: the terminal has gone away.
      gone_ = true;
    }
  }
  return true;
}

void TerminalBackend::ReadAhead() {
  for (int i = 0; i < kMaxReadsAhead && !gone_ && ReadInput(0); ++i) {
  }
}

bool TerminalBackend::InputWaiting() {
  ServiceEvents();
  if (decoder_.HasKey()) return true;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

// --- Keyboard ---------------------------------------------------------------

int TerminalBackend::NextKeyByte(bool wait) {
  for (;;) {
    ServiceEvents();
    if (decoder_.HasKey()) {
      // Everything typed so far first, so that a Ctrl-C behind a paste goes
      // ahead of it.
      ReadAhead();
      if (decoder_.HasKey()) return decoder_.TakeKey();
      continue;
    }
    if (wait && deferred_) Draw();
    if (!wait) DrawIfDeferred();
    const int expiry = decoder_.ExpiryMilliseconds();
    const int timeout = expiry >= 0 ? expiry : (wait ? -1 : 0);
    if (!ReadInput(timeout)) {
      if (expiry >= 0) {
        decoder_.Expire();
        continue;
      }
      return -1;
    }
  }
}

void TerminalBackend::WaitWhileHidden() {
  for (;;) {
    ServiceEvents();
    if (!open_ || gone_ || !tooSmall_) return;
    decoder_.DropTyping();
    if (decoder_.HasKey()) return;  // a Ctrl-C
    ReadInput(-1);
  }
}

// --- Sound and time -----------------------------------------------------------

void TerminalBackend::Sound(int) {
  if (open_ && !gone_) beep();
}

void TerminalBackend::NoSound() {}

void TerminalBackend::Delay(int milliseconds) {
  ServiceEvents();
  if (deferred_ || !shownValid_) Draw();
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    ServiceEvents();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd p{signals::WakeDescriptor(), POLLIN, 0};
    if (poll(&p, p.fd >= 0 ? 1 : 0, static_cast<int>(left)) > 0) signals::DrainWake();
  }
}

DateTime TerminalBackend::Now() { return SystemClockNow(); }

// --- Printer and end ----------------------------------------------------------

// A printer wait cut short by SIGTERM or SIGHUP ends the program here, as a
// key read would: through the halt hooks, not as a printer failure.
int TerminalBackend::PrinterWrite(std::string_view bytes) {
  const int code = printer_.Write(bytes);
  if (code != 0 && signals::PendingTermination() != 0) ServiceEvents();
  return code;
}

void TerminalBackend::PrinterBeginJob() { printer_.BeginJob(); }

int TerminalBackend::PrinterEndJob() {
  const int code = printer_.EndJob();
  if (code != 0 && signals::PendingTermination() != 0) ServiceEvents();
  return code;
}

std::string TerminalBackend::PrinterFailureCause() { return printer_.FailureCause(); }

void TerminalBackend::SetEndAtOnce(bool on) { signals::SetEndAtOnce(on); }

void TerminalBackend::End(int exitCode) {
  halting_ = true;
  Close(keepLastScreen_);
  std::exit(exitCode);
}

}  // namespace platform::terminal
