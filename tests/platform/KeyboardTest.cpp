// Key reading, key-pressed peeking and line input over scripted keys.
#include <string>
#include <vector>

#include "ConsoleFixture.h"

namespace platform::test {
namespace {

using namespace std::string_literals;
using Keyboard = ConsoleTest;

// Keys are scripted in the backend and then read through the console calls, so no test waits for a
// person. An extended key arrives as two reads, a zero and then its code, and the console holds a
// byte it has fetched but not yet delivered. Reading past the end of the script throws
// ScriptExhausted where a real program would block, which lets the tests observe what happens just
// before a wait.
TEST_F(Keyboard, ReadKeyGivesPlainCodesAndExtendedPairs) {
  backend.PushKeys("a\r");
  backend.PushExtended(MemoryBackend::kF2);
  backend.PushKey(0xCB);  // typed on the keypad: a plain code 203
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 13);
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyPressed());  // the second half is waiting
  EXPECT_EQ(ReadKey(), 60);
  EXPECT_EQ(ReadKey(), 0xCB);
  EXPECT_FALSE(KeyPressed());
  EXPECT_THROW(ReadKey(), ScriptExhausted);
}

TEST_F(Keyboard, KeyPressedDoesNotConsumeTheKey) {
  backend.PushKeys("xy");
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(backend.KeysLeft(), 1u);  // one byte held by the console
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(ReadKey(), 'y');
  EXPECT_FALSE(KeyPressed());
}

TEST_F(Keyboard, ScreenIsCurrentBeforeWaiting) {
  Write("prompt");
  const int deferred = backend.DeferredPresents();
  EXPECT_GT(deferred, 0);
  EXPECT_EQ(backend.UrgentPresents(), 0);
  backend.PushKey('k');
  ReadKey();  // a key was waiting: no need to present urgently
  EXPECT_EQ(backend.UrgentPresents(), 0);
  // With no key left the console has to wait, and it presents the screen urgently first; the count
  // rises although the read ends in an exception.
  EXPECT_THROW(ReadKey(), ScriptExhausted);
  EXPECT_EQ(backend.UrgentPresents(), 1);
  KeyPressed();
  EXPECT_GT(backend.DeferredPresents(), deferred);
  Delay(250);
  // Delay added the second urgent present, so the KeyPressed call above made only a deferred one.
  EXPECT_EQ(backend.UrgentPresents(), 2);
  EXPECT_EQ(backend.Delays(), std::vector<int>{250});
}

// One scripted line: the parts are pushed in order, and a part that starts with a zero byte
// carries the extended key's code in its second byte.
struct LineCase {
  const char* name;
  std::vector<std::string> script;  // "\0" entries stand for an extended key
  std::string result;
  std::string shown;  // row 1 after the read
};

TEST_F(Keyboard, ReadLineEditsEchoesAndFilters) {
  const std::vector<LineCase> cases = {
      {"plain", {"abc\r"}, "abc", "abc"},
      {"backspace erases", {"ab\bc\r"}, "ac", "ac"},
      {"backspace on empty", {"\b\bx\r"}, "x", "x"},
      {"erase everything", {"ab\b\b\r"}, "", ""},
      {"extended keys ignored", {"a", "\0K"s, "\0S"s, "b\r"}, "ab", "ab"},
      {"control codes ignored", {"\x01" "a\x1b\t\x7f\n\r"}, "a", "a"},
      {"upper half accepted", {"\x80\xE1\xFF\r"}, "\x80\xE1\xFF", "\x80\xE1\xFF"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseBackend(&backend);
    for (const std::string& part : c.script) {
      if (!part.empty() && part[0] == '\0') {
        backend.PushExtended(static_cast<std::uint8_t>(part[1]));
      } else {
        backend.PushKeys(part);
      }
    }
    EXPECT_EQ(ReadLine(), c.result);
    EXPECT_EQ(backend.Row(1), c.shown + std::string(80 - c.shown.size(), ' '));
    EXPECT_EQ(CursorColumn(), static_cast<int>(c.shown.size()) + 1);
    EXPECT_EQ(CursorRow(), 1);  // Enter is not echoed
    EXPECT_EQ(backend.KeysLeft(), 0u);
  }
}

// As a DOS line input: Ctrl-C ends the program, whatever was typed before
// it, as an end the user asked for.
TEST_F(Keyboard, ReadLineEndsTheProgramOnCtrlC) {
  for (const std::string& typed : {"\x03"s, "abc\x03"s, "ab\b\x03" "def\r"s}) {
    SCOPED_TRACE(typed);
    MemoryBackend fresh;
    UseBackend(&fresh);
    fresh.PushKeys(typed);
    try {
      ReadLine();
      ADD_FAILURE() << "ReadLine returned";
    } catch (const Halted& halted) {
      EXPECT_EQ(halted.exitCode, 0);
    }
    EXPECT_FALSE(fresh.KeepsLastScreenAtEnd());
    EXPECT_EQ(fresh.LinesAfterEnd(), std::vector<std::string>{"Program terminated by user"});
  }
  UseBackend(&backend);
}

TEST_F(Keyboard, ReadLineEchoesInTheCurrentAttributeAtTheCursor) {
  SetWindow(10, 3, 70, 5);
  // Window coordinates count from its corner at column 10, row 3, so (5, 2) is screen column 14,
  // row 4.
  GoTo(5, 2);
  SetTextAttribute(0x1E);
  backend.PushKeys("ok\r");
  EXPECT_EQ(ReadLine(), "ok");
  EXPECT_EQ(Cells(4, 14, 15), "ok");
  EXPECT_EQ(backend.Attr(14, 4), 0x1E);
  // The cell after the echoed text keeps its old attribute, so only typed characters are coloured.
  EXPECT_EQ(backend.Attr(16, 4), 0x07);
}

TEST_F(Keyboard, ReadLineKeepsAtMost127Characters) {
  const std::string typed(130, 'k');
  // The last 3 of 130 characters are dropped, not queued. The backspace then removes the 127th and
  // Z takes its place, leaving 126 + 1.
  backend.PushKeys(typed + "\bZ\r");
  const std::string line = ReadLine();
  EXPECT_EQ(line, std::string(126, 'k') + "Z");
  // 127 echoed characters: one full row, then 47 on the next.
  EXPECT_EQ(backend.Row(1), std::string(80, 'k'));
  // The 46 letters and Z fill 47 cells; the blank in cell 48 shows that dropped characters are not
  // echoed either.
  EXPECT_EQ(Cells(2, 1, 48), std::string(46, 'k') + "Z ");
}

TEST_F(Keyboard, ReadLineWithoutEnterRunsOutOfScript) {
  backend.PushKeys("abc");
  // Running out of keys before Enter throws, and the partial "abc" is not returned as a line.
  EXPECT_THROW(ReadLine(), ScriptExhausted);
}

}  // namespace
}  // namespace platform::test
