// The terminal backend in a real terminal emulator, through key_fixture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/FixtureBytes.h"
#include "tests/e2e/Harness.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WholeFiles.h"

namespace {

// The path comes from a compile definition of the build. Session hands its command to the shell,
// so the path goes through ShellQuote there; RunWithoutTerminal uses no shell and takes it as it
// is.
const std::string kFixture = KEY_FIXTURE_PATH;

// Gives each test a new directory and makes it the program's working directory, so that files the
// program names without a path, such as LPT1 and the hook file, land where Path() looks for them.
class FixtureTest : public ::testing::Test {
 protected:
  void SetUp() override { directory_ = test_support::MakeTempDirectory("e2e"); }
  // The overload with an error code keeps a failed removal from throwing; the result is ignored
  // because it says nothing about the program under test.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  // Takes the options by value, so a test may set its own fields first and pass them in; the
  // directory is the one field replaced.
  e2e::Options InDirectory(e2e::Options options = {}) {
    options.directory = directory_;
    return options;
  }
  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  std::string directory_;
};

// --- Screen -----------------------------------------------------------------

class ScreenTest : public FixtureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ScreenTest, FrameGlyphsAndColours) {
  e2e::Options options = InDirectory();
  // The parameter is the TERM the program sees; the expected glyphs and colours are the same for
  // each of them.
  options.term = GetParam();
  e2e::Session session(e2e::ShellQuote(kFixture), options);
  ASSERT_TRUE(session.WaitForText("READY"));

  const struct {
    int column, row;
    const char* glyph;
  } frame[] = {{10, 3, "╔"}, {11, 3, "═"}, {70, 3, "╗"}, {10, 4, "║"},
               {70, 19, "║"}, {10, 20, "╚"}, {40, 20, "═"}, {70, 20, "╝"}};
  // One capture serves the cell checks below, so they all look at the same moment. The outer index
  // is the row and both count from 0: column 70, row 19 is cells[18][69].
  const auto cells = session.Cells();
  // An assertion that stops the test, because cells[22] is read further down and a shorter capture
  // would be indexed past its end.
  ASSERT_GE(cells.size(), 23u);
  for (const auto& f : frame) {
    SCOPED_TRACE(std::to_string(f.column) + "," + std::to_string(f.row));
    const e2e::Cell& cell = cells[f.row - 1][f.column - 1];
    EXPECT_EQ(cell.text, f.glyph);
    EXPECT_EQ(e2e::PcForeground(cell), 14);  // yellow
    EXPECT_EQ(e2e::PcBackground(cell), 1);   // blue
  }
  // The title has 13 characters in a frame 61 columns wide, so it starts at column 10 + (61 - 13)
  // / 2 = 34. The ═ on both sides shows that it replaced no more of the edge than its own columns.
  EXPECT_NE(session.Rows()[2].find("═ KEY FIXTURE ═"), std::string::npos);

  // Column 31, row 5: inside the window and below the READY line, so its colours come from
  // clearing the window, not from written text.
  const e2e::Cell& inside = cells[4][30];
  EXPECT_EQ(e2e::PcForeground(inside), 15);  // white
  EXPECT_EQ(e2e::PcBackground(inside), 1);
  // The fixture's text window starts two columns and one row inside the frame's corner (10, 3),
  // that is at column 12, row 4.
  const e2e::Cell& text = cells[3][11];  // the R of READY
  EXPECT_EQ(text.text, "R");
  EXPECT_EQ(e2e::PcForeground(text), 15);
  EXPECT_EQ(e2e::PcBackground(text), 1);

  // The whole row is compared, which works because tmux trims trailing blanks; a stray glyph
  // anywhere on it would fail the test.
  EXPECT_EQ(session.Rows()[22], "LEGEND ◄↑↓→←─┘é");
  const e2e::Cell& legend = cells[22][8];
  EXPECT_EQ(e2e::PcForeground(legend), 7);
  EXPECT_EQ(e2e::PcBackground(legend), 0);
  const e2e::Cell& outside = cells[0][0];
  EXPECT_EQ(e2e::PcBackground(outside), 0);
}

// In a locale that is not UTF-8 the terminal is sent no byte above 127: the
// frame comes in the terminal's line-drawing set (single lines: there are no
// double ones), the arrows likewise, and é as e.
TEST_F(FixtureTest, LocaleWithoutUtf8GetsNoUtf8) {
  e2e::Options options = InDirectory();
  options.locale = "C";
  e2e::Session session(e2e::ShellQuote(kFixture), options);
  ASSERT_TRUE(session.WaitForText("READY"));
  const std::string captured = Path("output");
  session.CaptureOutput(captured);
  session.Resize(90, 30);  // everything drawn again, into the capture
  // This can succeed on the screen drawn before the resize. The wait on the capture file after it
  // is what shows that the new drawing was recorded.
  ASSERT_TRUE(session.WaitForText("LEGEND"));
  ASSERT_TRUE(test_support::WaitUntil(
      [&] { return test_support::ReadFileIfAny(captured).find("LEGEND") != std::string::npos; }));
  // The recorded bytes are examined because the screen cannot answer this question: tmux reports
  // its cells as UTF-8 whatever the program sent.
  const std::string bytes = test_support::ReadFileIfAny(captured);
  // Tests the high bit instead of comparing with 127, since char may be signed and a byte such as
  // 0xC3 would then be negative.
  const auto wide = std::find_if(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
  EXPECT_EQ(wide, bytes.end()) << "a byte above 127 at offset " << (wide - bytes.begin());
  // Code 201 is sent as 'l' of the line-drawing set, and CellAt translates that back to the glyph
  // shown.
  EXPECT_EQ(session.CellAt(10, 3).text, "┌");
  EXPECT_EQ(session.CellAt(11, 3).text, "─");
  EXPECT_EQ(session.CellAt(70, 3).text, "┐");
  EXPECT_EQ(session.CellAt(10, 4).text, "│");
  std::string legend;
  // Fifteen cells: "LEGEND " takes seven and the eight glyphs follow. Reading cell by cell gives
  // line-drawing characters as the glyphs they show. Code 17, ◄ in UTF-8, comes out as a plain
  // left arrow here.
  for (int column = 1; column <= 15; ++column) legend += session.CellAt(column, 23).text;
  EXPECT_EQ(legend, "LEGEND ←↑↓→←─┘e");
  session.Type("q");
  EXPECT_EQ(session.WaitForExit(), 0);
}

// 16 foreground colours, and 8 with bold for the bright ones.
INSTANTIATE_TEST_SUITE_P(Terminals, ScreenTest, ::testing::Values("tmux-256color", "screen"));

// --- Keys -------------------------------------------------------------------

struct KeyCase {
  const char* name;
  // Typed in one go. Where the name says "then z", the z is part of these bytes and stands for the
  // next key.
  std::string bytes;
  const char* codes;  // what the fixture shows for the key
};

// Extended keys reach the program as two codes, 0 and a scan code, which the fixture prints on one
// line: F2 gives "0 60". Other keys print a single number.
TEST_F(FixtureTest, KeysArriveAsPcCodes) {
  const KeyCase cases[] = {
      {"F2", std::string(e2e::keys::kF2), "0 60"},
      {"F3", std::string(e2e::keys::kF3), "0 61"},
      {"F1 vt220", "\x1b[11~", "0 59"},
      {"F10", std::string(e2e::keys::kF10), "0 68"},
      {"F2 linux console", "\x1b[[B", "0 60"},
      {"Left", std::string(e2e::keys::kLeft), "0 75"},
      {"Right", std::string(e2e::keys::kRight), "0 77"},
      {"Up", std::string(e2e::keys::kUp), "0 72"},
      {"Down", std::string(e2e::keys::kDown), "0 80"},
      {"Up application mode", "\x1bOA", "0 72"},
      {"Home", std::string(e2e::keys::kHome), "0 71"},
      {"Home vt220", "\x1b[1~", "0 71"},
      {"Home SS3", "\x1bOH", "0 71"},
      {"End", std::string(e2e::keys::kEnd), "0 79"},
      {"End vt220", "\x1b[4~", "0 79"},
      {"Del", std::string(e2e::keys::kDelete), "0 83"},
      {"Ins", std::string(e2e::keys::kInsert), "0 82"},
      {"PgUp", std::string(e2e::keys::kPageUp), "0 73"},
      {"PgDn", std::string(e2e::keys::kPageDown), "0 81"},
      {"lone Esc", std::string(e2e::keys::kEsc), "27"},
      {"Backspace 127", std::string(e2e::keys::kBackspace), "8"},
      {"Backspace 8", "\x08", "8"},
      {"Tab", std::string(e2e::keys::kTab), "9"},
      {"Enter CR", "\r", "13"},
      {"Enter LF", "\n", "13"},
      {"Ctrl-S", std::string(e2e::keys::kCtrlS), "19"},
      {"Ctrl-Q", std::string(e2e::keys::kCtrlQ), "17"},
      {"Ctrl-Y", std::string(e2e::keys::kCtrlY), "25"},
      {"Ctrl-C", std::string(e2e::keys::kCtrlC), "3"},
      {"e acute", "\xc3\xa9", "130"},
      {"unknown sequence, then z", "\x1b[99x" "z", "122"},
      {"character outside CP437, then z", "\xe2\x82\xac" "z", "122"},
      {"letter", "A", "65"},
  };
  // All cases share one session, so the key number runs on from case to case and ties each line on
  // the screen to its key.
  e2e::Session session(e2e::ShellQuote(kFixture), InDirectory());
  ASSERT_TRUE(session.WaitForText("READY"));
  int count = 0;
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    session.Type(c.bytes);
    // Each key must arrive alone: the next one is typed only after it.
    const std::string expected = "#" + std::to_string(++count) + ": " + c.codes;
    ASSERT_TRUE(session.WaitForText(expected)) << session.Screen();
    // A timeout of 0 looks without waiting. An extra key that shows up later is still caught: it
    // would take the next case's number, and that case's expected line would not appear.
    EXPECT_FALSE(session.WaitForText("#" + std::to_string(count + 1) + ":", 0));
  }
  session.Type("q");
  EXPECT_EQ(session.WaitForExit(), 0);
  // Read after the exit status is known, because the hook writes the file while the program is
  // ending.
  EXPECT_EQ(test_support::ReadFileIfAny(Path(e2e::kFixtureHookFile)), e2e::kFixtureHookText);
  // The program cleared its screen before ending: nothing is left over.
  EXPECT_TRUE(session.WaitForTextGone("KEY FIXTURE"));
  EXPECT_EQ(session.Query("#{alternate_on}"), "0");
}

// Keys with Alt, Ctrl or Shift as each terminal sends them, typed raw into
// the pane. A key that gives no PC code shows no line: the 'z' after it is
// the next key.
TEST_F(FixtureTest, ModifiedKeysOfEachTerminalArriveAsThePcSentThem) {
  // The same bytes mean different keys under different TERM values, so each list belongs to its
  // terminal: "\x1b[25~" is Shift+F3 for rxvt-unicode but Shift+F1 for linux.
  struct Terminal {
    const char* term;
    std::vector<KeyCase> keys;
  };
  const Terminal terminals[] = {
      {"xterm-256color",
       {{"Ctrl+Left", "\x1b[1;5D", "0 115"},
        {"Ctrl+Right", "\x1b[1;5C", "0 116"},
        {"Ctrl+Home", "\x1b[1;5H", "0 119"},
        {"Ctrl+PgDn", "\x1b[6;5~", "0 118"},
        {"Shift+F1", "\x1b[1;2P", "0 84"},
        {"Shift+F10", "\x1b[21;2~", "0 93"},
        {"Ctrl+F2", "\x1b[1;5Q", "0 95"},
        {"Alt+F2, then z", "\x1b[1;3Qz", "122"},
        {"Alt+Left, then z", "\x1b[1;3Dz", "122"},
        {"Shift+Up, then z", "\x1b[1;2Az", "122"},
        {"modifyOtherKeys Shift+a", "\x1b[27;2;65~", "65"},
        {"modifyOtherKeys Ctrl-Y", "\x1b[27;5;121~", "25"},
        {"CSI u Ctrl-S", "\x1b[115;5u", "19"},
        {"modifyOtherKeys Ctrl-C", "\x1b[27;5;99~", "3"}}},
      {"tmux-256color",  // konsole's SS3 forms, as another TERM would get them
       {{"konsole Alt+F2, then z", "\x1bO3Qz", "122"}, {"konsole Shift+F1", "\x1bO2P", "0 84"}}},
      {"rxvt-unicode",
       {{"Shift+F1", "\x1b[23~", "0 84"},
        {"Shift+F3", "\x1b[25~", "0 86"},
        {"Ctrl+F2", "\x1b[12^", "0 95"},
        {"Ctrl+Left", "\x1bOd", "0 115"},
        {"Alt+F2, then z", "\x1b\x1b[12~z", "122"},
        {"Shift+Home, then z", "\x1b[7$z", "122"}}},
      {"linux", {{"Shift+F1", "\x1b[25~", "0 84"}, {"F11, then z", "\x1b[23~z", "122"}}},
  };
  // The program gets TERM from its environment when it starts, so each terminal type needs a
  // session of its own, and key numbers begin again at 1.
  for (const Terminal& terminal : terminals) {
    SCOPED_TRACE(terminal.term);
    e2e::Options options = InDirectory();
    options.term = terminal.term;
    e2e::Session session(e2e::ShellQuote(kFixture), options);
    ASSERT_TRUE(session.WaitForText("READY"));
    int count = 0;
    for (const KeyCase& c : terminal.keys) {
      SCOPED_TRACE(c.name);
      session.Type(c.bytes);
      const std::string expected = "#" + std::to_string(++count) + ": " + c.codes;
      // For a dropped chord this expects the z under the very next number. Had the chord produced
      // a key, the z would carry a higher number and the wait would fail.
      ASSERT_TRUE(session.WaitForText(expected)) << session.Screen();
      EXPECT_FALSE(session.WaitForText("#" + std::to_string(count + 1) + ":", 0));
    }
    session.Type("q");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
}

// --- Printer ----------------------------------------------------------------

enum class Lpt1 { kAbsent, kExistingFile, kDirectory };

// The setup is what LPT1 is before the program starts; the result is the fixture's line with the
// code and, for a failure, its cause.
struct PrinterCase {
  const char* name;
  Lpt1 setup;
  const char* result;
  std::string content;  // LPT1 afterwards (a file)
};

TEST_F(FixtureTest, PrinterBytesPassUnchanged) {
  const PrinterCase cases[] = {
      {"created", Lpt1::kAbsent, "PRINT 0", std::string(e2e::kFixturePrintBytes)},
      {"appended", Lpt1::kExistingFile, "PRINT 0", "OLD\n" + std::string(e2e::kFixturePrintBytes)},
      {"directory", Lpt1::kDirectory, "PRINT 5 LPT1 is a directory", ""},
  };
  for (const PrinterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before leaves its LPT1 behind, possibly as a directory; remove_all copes with that
    // and with nothing being there.
    std::filesystem::remove_all(Path("LPT1"));
    // The temporary stream is closed at the end of the statement, so the old content is in the
    // file before the program starts.
    if (c.setup == Lpt1::kExistingFile) std::ofstream(Path("LPT1")) << "OLD\n";
    if (c.setup == Lpt1::kDirectory) std::filesystem::create_directory(Path("LPT1"));
    e2e::Session session(e2e::ShellQuote(kFixture), InDirectory());
    ASSERT_TRUE(session.WaitForText("READY"));
    session.Type("p");
    // The fixture writes this line after ending the print job, so from here on the file can be
    // compared with what was printed.
    ASSERT_TRUE(session.WaitForText(c.result)) << session.Screen();
    if (c.setup != Lpt1::kDirectory) {
      EXPECT_EQ(test_support::ReadFileIfAny(Path("LPT1")), c.content);
    }
    session.Type("q");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
}

// Start-up does not wait for a reader; a job printed while none reads is a
// failure, even though it would fit in the pipe's buffer.
TEST_F(FixtureTest, PrinterFifoWithoutReaderDoesNotBlockStartUp) {
  // Must succeed for the test to mean anything: without the pipe the port would create a plain
  // file and printing would work.
  ASSERT_EQ(mkfifo(Path("LPT1").c_str(), 0644), 0);
  e2e::Session session(e2e::ShellQuote(kFixture), InDirectory());
  // A plain blocking open of a pipe for writing waits until a reader opens it, so reaching READY
  // shows that start-up does not do that.
  ASSERT_TRUE(session.WaitForText("READY"));
  session.Type("p");
  EXPECT_TRUE(session.WaitForText("PRINT 152 no program reads the printer pipe"))
      << session.Screen();
  session.Type("q");
  EXPECT_EQ(session.WaitForExit(), 0);
}

// --- Program end ------------------------------------------------------------

struct SignalCase {
  const char* name;
  const char* key;      // typed before the signal ("" for none)
  const char* waitFor;  // on screen when the program is waiting
};

TEST_F(FixtureTest, SigtermRunsHooksAndLeavesScreenReadable) {
  const SignalCase cases[] = {
      {"during a key wait", "", "READY"},
      {"during a delay", "w", "WAITING"},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each case, or the file written by the previous one would satisfy the check of
    // the hook.
    std::filesystem::remove(Path(e2e::kFixtureHookFile));
    e2e::Session session(e2e::ShellQuote(kFixture), InDirectory());
    ASSERT_TRUE(session.WaitForText("READY"));
    session.Type(c.key);
    ASSERT_TRUE(session.WaitForText(c.waitFor));
    // The command is a single program and not a script, so this process id is the fixture's own
    // and the signal goes straight to it.
    ASSERT_EQ(kill(session.ProgramPid(), SIGTERM), 0);
    EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
    EXPECT_EQ(test_support::ReadFileIfAny(Path(e2e::kFixtureHookFile)), e2e::kFixtureHookText);
    EXPECT_EQ(session.Query("#{alternate_on}"), "0");
    // The last screen was printed on the normal screen after the terminal
    // was given back.
    EXPECT_TRUE(session.WaitForText("═ KEY FIXTURE ═")) << session.Screen();
    EXPECT_TRUE(session.WaitForText("LEGEND ◄↑↓→←─┘é")) << session.Screen();
    // The fixture writes WAITED once its one-minute delay returns, so its absence shows that the
    // signal ended the program within the delay.
    EXPECT_FALSE(session.WaitForText("WAITED", 0));
  }
}

TEST_F(FixtureTest, LostTerminalStillRunsHooks) {
  e2e::Session session(e2e::ShellQuote(kFixture), InDirectory());
  ASSERT_TRUE(session.WaitForText("READY"));
  // Asked for while tmux still runs, since nothing of the session can be read after CloseTerminal.
  // For the same reason the end is noticed with kill and signal 0, which sends nothing and fails
  // once the process is gone.
  const int pid = session.ProgramPid();
  session.CloseTerminal();
  // The program gets SIGHUP and reads end of input; it must end, hooks run.
  EXPECT_TRUE(test_support::WaitUntil([&] { return kill(pid, 0) != 0; }));
  EXPECT_EQ(test_support::ReadFileIfAny(Path(e2e::kFixtureHookFile)), e2e::kFixtureHookText);
}

// The two ways to end differ in the hooks: SIGTERM is noticed at a key wait and ends in order,
// while abort leaves no hook file.
struct EndCase {
  const char* name;
  const char* key;
  int status;
  bool hooksRun;
};

// A script runs the fixture, then reports its exit status and the terminal
// modes the shell got back.
TEST_F(FixtureTest, TerminalModesRestoredAfterAbnormalEnd) {
  const EndCase cases[] = {
      {"termination signal", "t", 128 + SIGTERM, true},
      {"crash signal", "a", 128 + SIGABRT, false},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path(e2e::kFixtureHookFile));
    // $? has to be read first, before another command replaces it. The tr puts each word of stty's
    // output on its own line for grep -x, and the optional minus keeps a mode that is still off in
    // the result as "-icanon", which then fails the comparison.
    const std::string script =
        e2e::ShellQuote(kFixture) +
        "; echo \"STATUS $?\"; printf 'MODES '; "
        "stty -a | tr ' ;' '\\n\\n' | grep -x -E -- '-?(isig|icanon|echo|ixon)' | tr '\\n' ' '";
    // Passed without ShellQuote, as the shell has to run it as a script; only the path inside it
    // is quoted.
    e2e::Session session(script, InDirectory());
    ASSERT_TRUE(session.WaitForText("READY"));
    session.Type(c.key);
    // The shell reports 128 plus the signal number: 143 for SIGTERM and 134 for SIGABRT.
    EXPECT_TRUE(session.WaitForText("STATUS " + std::to_string(c.status))) << session.Screen();
    EXPECT_TRUE(session.WaitForText("MODES ixon isig icanon echo")) << session.Screen();
    EXPECT_EQ(std::filesystem::exists(Path(e2e::kFixtureHookFile)), c.hooksRun);
    EXPECT_EQ(session.Query("#{alternate_on}"), "0");
  }
}

TEST_F(FixtureTest, WithoutTerminalSaysSoAndFails) {
  // Standard input is /dev/null here, so the program must refuse before it draws or prints
  // anything.
  const e2e::RunResult result = e2e::RunWithoutTerminal({kFixture}, directory_);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "key_fixture: needs a terminal (standard input is not a tty)\n");
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(std::filesystem::exists(Path("LPT1")));
}

// --- Terminal size ----------------------------------------------------------

TEST_F(FixtureTest, SmallTerminalShowsMessageUntilEnlarged) {
  e2e::Options options = InDirectory();
  options.columns = 60;
  options.rows = 20;
  e2e::Session session(e2e::ShellQuote(kFixture), options);
  // The message has 108 characters and wraps at 60 columns, so it is matched as running text and
  // not within one row.
  ASSERT_TRUE(session.WaitForWords(
      "QEL needs a terminal of at least 80 columns and 25 rows; this one is 60x20. "
      "Please enlarge it; Ctrl-C quits."))
      << session.Screen();
  EXPECT_FALSE(session.WaitForText("KEY FIXTURE", 0));

  // Still one row and ten columns short; the message has to be drawn again with the new size.
  session.Resize(70, 24);
  ASSERT_TRUE(session.WaitForWords("this one is 70x24.")) << session.Screen();

  // Exactly the smallest size allowed, so this also checks that the limit itself is accepted.
  session.Resize(80, 25);
  ASSERT_TRUE(session.WaitForText("═ KEY FIXTURE ═")) << session.Screen();
  EXPECT_TRUE(session.WaitForText("READY"));
  EXPECT_EQ(session.CellAt(10, 3).text, "╔");
  // The resizes were not taken for keys: the first key typed is the first.
  session.Type("x");
  // 120 is 'x'. Number 1 shows that the resizes before it used up no key.
  EXPECT_TRUE(session.WaitForText("#1: 120")) << session.Screen();

  session.Resize(60, 20);
  EXPECT_TRUE(session.WaitForWords("this one is 60x20.")) << session.Screen();
  session.Resize(100, 30);  // larger is fine
  // The line was written before the terminal shrank and the program has not written it again, so
  // its screen content must have been kept meanwhile.
  EXPECT_TRUE(session.WaitForText("#1: 120")) << session.Screen();
  // The frame keeps its place at the top left and does not move with the larger size.
  EXPECT_EQ(session.CellAt(70, 20).text, "╝");
}

}  // namespace
