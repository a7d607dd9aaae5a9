// A small program on the terminal backend for the end-to-end tests: draws a
// framed, titled window and writes the PC key codes it reads, one key per
// line ("#3: 0 60" for the third key, F2). Keys with a job of their own:
//   q  clears the screen and ends (exit code 0)
//   p  sends the fixture's bytes to the printer and shows the result code
//   t  sends itself SIGTERM (noticed at the next key wait)
//   a  aborts (a crash signal)
//   w  waits a minute (Delay), showing "WAITING" first
// The halt hook writes a file, so tests can see that the hooks ran.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Console.h"
#include "platform/terminal/Terminal.h"
#include "tests/e2e/FixtureBytes.h"

namespace {

constexpr std::uint8_t kWindowAttribute = 0x1F;  // white on blue
constexpr std::uint8_t kFrameAttribute = 0x1E;   // yellow on blue
constexpr int kLeft = 10, kTop = 3, kRight = 70, kBottom = 20;

void At(int column, int row, std::uint8_t code) {
  platform::GoTo(column, row);
  platform::Write(static_cast<char>(code));
}

void DrawWindow() {
  platform::SetWindow(kLeft, kTop, kRight, kBottom);
  platform::SetTextAttribute(kWindowAttribute);
  platform::ClearWindow();
  platform::SetWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);
  platform::SetTextAttribute(kFrameAttribute);
  At(kLeft, kTop, 201);
  for (int x = kLeft + 1; x < kRight; ++x) At(x, kTop, 205);
  At(kRight, kTop, 187);
  for (int y = kTop + 1; y < kBottom; ++y) {
    At(kLeft, y, 186);
    At(kRight, y, 186);
  }
  At(kLeft, kBottom, 200);
  for (int x = kLeft + 1; x < kRight; ++x) At(x, kBottom, 205);
  At(kRight, kBottom, 188);
  const std::string title = " KEY FIXTURE ";
  platform::GoTo(kLeft + (kRight - kLeft + 1 - static_cast<int>(title.size())) / 2, kTop);
  platform::SetTextAttribute(kWindowAttribute);
  platform::Write(title);

  // A legend row outside the window: the glyphs of codes 17, 24..27, 196,
  // 217 and 130, in the start-up attribute.
  platform::RestoreStartupAttribute();
  platform::GoTo(1, 23);
  platform::Write("LEGEND \x11\x18\x19\x1a\x1b\xc4\xd9\x82");

  platform::SetWindow(kLeft + 2, kTop + 1, kRight - 2, kBottom - 1);
  platform::SetTextAttribute(kWindowAttribute);
  platform::Write("READY\r\n");
}

}  // namespace

int main() {
  platform::StartTerminal();
  platform::AddHaltHook([] { std::ofstream(e2e::kFixtureHookFile) << e2e::kFixtureHookText; });
  DrawWindow();
  for (int count = 1;; ++count) {
    const std::uint8_t key = platform::ReadKey();
    std::string line = "#" + std::to_string(count) + ": " + std::to_string(key);
    if (key == 0 && platform::KeyPressed()) line += " " + std::to_string(platform::ReadKey());
    platform::Write(line + "\r\n");
    switch (key) {
      case 'q':
        platform::SetWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);
        platform::RestoreStartupAttribute();
        platform::ClearWindow();
        platform::Halt(0);
      case 'p': {
        // One job; the first failure and its cause.
        platform::PrinterBeginJob();
        int code = platform::PrinterWrite(e2e::kFixturePrintBytes);
        const int ended = platform::PrinterEndJob();
        if (code == 0) code = ended;
        std::string line = "PRINT " + std::to_string(code);
        if (code != 0) line += " " + platform::PrinterFailureCause(code);
        platform::Write(line + "\r\n");
        break;
      }
      case 't':
        std::raise(SIGTERM);
        break;
      case 'a':
        std::abort();
      case 'w':
        platform::Write("WAITING\r\n");
        platform::Delay(60000);
        platform::Write("WAITED\r\n");
        break;
      default:
        break;
    }
  }
}
