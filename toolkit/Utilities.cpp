#include "toolkit/Utilities.h"

#include <memory>

#include "platform/Console.h"
#include "platform/Files.h"

namespace toolkit {

void Beep() {
  platform::Sound(220);
  // Input already waiting (a paste, typing ahead) is not held up: without
  // the wait a paste of rejected characters is handled as fast as it came.
  if (!platform::InputWaiting()) platform::Delay(200);
  platform::NoSound();
}

bool FileExists(const std::string& name) {
  std::unique_ptr<platform::File> file;
  if (platform::Files().Open(name, platform::OpenMode::kReadWrite, &file) != 0 || !file) {
    return false;
  }
  file->Close();  // only the open was the question
  return true;
}

void FatalExit(const std::string& message) {
  platform::SetWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);
  platform::SetForeground(15);
  platform::SetBackground(0);
  // Low intensity: the message shows light grey, not white.
  platform::SetTextAttribute(static_cast<std::uint8_t>(platform::TextAttribute() & ~0x08));
  platform::GoTo(1, platform::kScreenRows);
  platform::Write(message);
  platform::ClearToEndOfLine();
  platform::Halt(0);
}

}  // namespace toolkit
