/*
 * Tests the toolkit's key reading and its beep and fatal exit against a simulated terminal. Input
 * is queued on the backend, the toolkit function runs, and the test then inspects the keys left,
 * the screen rows with their attributes and the tones recorded. Ending the program shows up as a
 * thrown platform::Halted, so a test can catch it and look at the final screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/ToolkitFixture.h"
#include "toolkit/Keys.h"
#include "toolkit/Utilities.h"
#include "toolkit/Windows.h"

namespace toolkit::test {
namespace {

class KeysTest : public ToolkitTest {};

TEST_F(KeysTest, ReadKeyCodeFoldsExtendedKeys) {
  struct Case {
    const char* name;
    Keys typed;
    std::uint8_t expected;
  };
  // An extended key arrives as a zero and then a scan code. Codes below 128 are raised by 128, so
  // 3 becomes 131 and cannot be mistaken for Ctrl-C, while 133 stays as it is.
  const Case cases[] = {
      {"plain letter", Keys("a"), 'a'},
      {"control key", Keys::Code(kCtrlY), kCtrlY},
      {"Left", Ext(Backend::kLeft), kLeft},
      {"F2", Ext(Backend::kF2), kF2},
      {"Del", Ext(Backend::kDel), kDel},
      {"scan code 3 is no Ctrl-C", Ext(3), 131},
      {"scan code of 128 or more unchanged", Ext(133), 133},
      {"203 typed directly acts as Left", Keys::Code(203), kLeft},
  };
  for (const Case& c : cases) {
    Push({c.typed});
    EXPECT_EQ(ReadKeyCode(), c.expected) << c.name;
    // Nothing may be left queued: a scan code left behind would be read as the next key.
    EXPECT_EQ(backend.KeysLeft(), 0u) << c.name;
  }
}

TEST_F(KeysTest, LoneZeroIsReturnedWhenNothingWaits) {
  backend.PushKey(0);
  EXPECT_EQ(ReadKeyCode(), 0);
  Push({"x"});
  EXPECT_EQ(ReadKeyCode(), 'x') << "the next key was not taken as a scan code";
}

TEST_F(KeysTest, CtrlCEndsTheProgramWithTheMessageOnRowTwentyFive) {
  // Row 25 is filled first, so any part of it that the message does not clear would show as #.
  platform::GoTo(1, 25);
  platform::Write(std::string(80, '#'));
  ScreenWindow window;
  DefineWindow(window, "", 10, 5, 40, 12, 14, 1, 1, true);
  // The keys after Ctrl-C are still waiting when the program ends; they must not hold up or alter
  // the exit.
  Push({Keys::Code(kCtrlC), "left over"});
  try {
    ReadKeyCode();
    FAIL() << "Ctrl-C returned";
  } catch (const platform::Halted& halted) {
    EXPECT_EQ(halted.exitCode, 0);
  }
  const std::string message = "Program terminated by user";
  // The message has 26 characters, so 54 blanks must follow, over the whole row and not just the
  // window's width.
  EXPECT_EQ(backend.Row(25), message + std::string(80 - message.size(), ' '));
  EXPECT_EQ(backend.AttrRuns(25), "07*80");
  // The user asked for the end: the terminal is given back as after Quit,
  // with the message said on it.
  EXPECT_FALSE(backend.KeepsLastScreenAtEnd());
  EXPECT_EQ(backend.LinesAfterEnd(), std::vector<std::string>{message});
}

TEST_F(KeysTest, UpperKeyChangesOnlyLetters) {
  // An int counter, because an 8-bit one would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    const auto key = static_cast<std::uint8_t>(code);
    const bool lower = code >= 'a' && code <= 'z';
    EXPECT_EQ(UpperKey(key), lower ? code - 32 : code) << code;
  }
}

class UtilitiesTest : public ToolkitTest {};

TEST_F(UtilitiesTest, BeepIs220HertzFor200Milliseconds) {
  Beep();
  ASSERT_EQ(backend.Tones().size(), 1u);
  EXPECT_EQ(backend.Tones()[0], (Backend::Tone{220, 200}));
}

// A paste is not held up by its own beeps; what is typed by hand still is.
TEST_F(UtilitiesTest, BeepWithInputWaitingSoundsWithoutItsWait) {
  backend.PushPaste("xy");
  Beep();
  EXPECT_EQ(platform::ReadKey(), 'x');
  Beep();
  EXPECT_EQ(platform::ReadKey(), 'y');
  Beep();
  // The first two beeps find y, or x and y, still waiting and get length 0; the third finds the
  // queue empty and lasts the full 200.
  EXPECT_EQ(backend.Tones(),
            (std::vector<Backend::Tone>{{220, 0}, {220, 0}, {220, 200}}));
  EXPECT_EQ(backend.KeysLeft(), 0u);
}

TEST_F(UtilitiesTest, FatalExitUsesTheWholeScreenInLightGrey) {
  ScreenWindow window;
  // A small coloured window is active, so the checks below fail if the message stays inside it or
  // keeps its colours.
  DefineWindow(window, "", 30, 2, 50, 6, 14, 4, 4, true);
  SetColors(14, 4);
  try {
    FatalExit("Disk full");
    FAIL() << "FatalExit returned";
  } catch (const platform::Halted& halted) {
    EXPECT_EQ(halted.exitCode, 0);
  }
  EXPECT_EQ(Cells(25, 1, 10), "Disk full ");
  EXPECT_EQ(backend.AttrRuns(25), "07*80");
  EXPECT_EQ(platform::WindowLeft(), 1);
  EXPECT_EQ(platform::WindowBottom(), 25);
}

TEST_F(UtilitiesTest, FatalExitRunsTheHaltHooks) {
  int ran = 0;
  platform::AddHaltHook([&] { ++ran; });
  EXPECT_THROW(FatalExit("x"), platform::Halted);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace toolkit::test
