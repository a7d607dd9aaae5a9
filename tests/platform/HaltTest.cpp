// Program end: halt hooks, the exit code, the input/output error report.
#include <string>
#include <vector>

#include "ConsoleFixture.h"
#include "platform/InProcessRuns.h"

namespace platform::test {
namespace {

using ProgramEnd = ConsoleTest;

// Ends the program inside the test process: a halt arrives as a Halted exception, so each test can
// go on to check the exit code, the hooks' traces and the screen left in the backend. HaltCode
// turns that exception into a plain return value, and records a failure if Halt comes back. The
// InputOutputError tests catch the same exception themselves.
int HaltCode(int code) {
  try {
    Halt(code);
  } catch (const Halted& halted) {
    return halted.exitCode;
  }
  ADD_FAILURE() << "Halt returned";
  return -1;
}

TEST_F(ProgramEnd, HooksRunOnceMostRecentFirst) {
  std::string order;
  AddHaltHook([&] { order += 'A'; });
  AddHaltHook([&] { order += 'B'; });
  AddHaltHook([&] { order += 'C'; });
  EXPECT_EQ(HaltCode(3), 3);
  EXPECT_EQ(order, "CBA");
  // The first end used the hooks up, so a second one adds no letters.
  EXPECT_EQ(HaltCode(0), 0);
  EXPECT_EQ(order, "CBA");
}

TEST_F(ProgramEnd, ClearedHooksDoNotRun) {
  bool ran = false;
  AddHaltHook([&] { ran = true; });
  ClearHaltHooks();
  EXPECT_EQ(HaltCode(0), 0);
  EXPECT_FALSE(ran);
}

TEST_F(ProgramEnd, HookThatHaltsEndsWithItsCodeAfterTheOtherHooks) {
  std::string order;
  AddHaltHook([&] { order += 'A'; });
  AddHaltHook([&] {
    order += 'B';
    // C has already run; A still follows, and 7 replaces the 0 that HaltCode passed.
    Halt(7);
  });
  AddHaltHook([&] { order += 'C'; });
  EXPECT_EQ(HaltCode(0), 7);
  EXPECT_EQ(order, "CBA");
}

TEST_F(ProgramEnd, HookThatKeepsAddingAndHaltingStops) {
  int runs = 0;
  // A named std::function, because the lambda has to register itself again by reference.
  std::function<void()> hook = [&] {
    ++runs;
    AddHaltHook(hook);
    Halt(9);
  };
  AddHaltHook(hook);
  EXPECT_EQ(HaltCode(0), 9);
  EXPECT_GE(runs, 1);
  // Only a loose bound: what matters is that the re-adding ends.
  EXPECT_LT(runs, 10);
}

TEST_F(ProgramEnd, ScreenIsPresentedBeforeTheEnd) {
  Write("bye");
  const int before = backend.UrgentPresents();
  HaltCode(0);
  EXPECT_EQ(backend.UrgentPresents(), before + 1);
}

TEST_F(ProgramEnd, InputOutputErrorReportsOnRow25) {
  SetWindow(10, 5, 30, 10);
  SetTextAttribute(0x4F);
  bool hookRan = false;
  AddHaltHook([&] { hookRan = true; });
  GoTo(1, 25);  // ignored here: outside the window
  Write("stays");
  int exitCode = -1;
  try {
    InputOutputError(101, "LPT1");
  } catch (const Halted& halted) {
    exitCode = halted.exitCode;
  }
  EXPECT_EQ(exitCode, 101);
  EXPECT_TRUE(hookRan);
  const std::string text = "Input/output error 101: LPT1";
  // The text's 28 characters are followed by 52 blanks, so the whole row is overwritten, outside
  // the window set above.
  EXPECT_EQ(backend.Row(25), text + std::string(80 - text.size(), ' '));
  EXPECT_EQ(backend.AttrRuns(25), "07*80");
  EXPECT_EQ(Cells(5, 10, 14), "stays");
  EXPECT_EQ(WindowLeft(), 1);
  EXPECT_EQ(WindowBottom(), 25);
}

TEST_F(ProgramEnd, InputOutputErrorExitCodes) {
  // Codes 1 to 255 pass through; others become 1, since an exit status of eight bits would turn
  // 256 into 0, a success.
  const std::vector<std::pair<int, int>> cases = {
      {1, 1}, {2, 2}, {100, 100}, {255, 255}, {256, 1}, {1006, 1}, {0, 1}, {-4, 1}};
  for (auto [code, expected] : cases) {
    UseBackend(&backend);
    int exitCode = -1;
    try {
      InputOutputError(code, "QEL.CFG");
    } catch (const Halted& halted) {
      exitCode = halted.exitCode;
    }
    EXPECT_EQ(exitCode, expected) << code;
    // The message keeps the full code even where the exit code is 1, as for 1006.
    const std::string text =
        "Input/output error " + std::to_string(code) + ": QEL.CFG";
    EXPECT_EQ(Cells(25, 1, static_cast<int>(text.size())), text);
  }
}

}  // namespace
}  // namespace platform::test
