/*
 * Folds the console's one- or two-part key input into single codes and diverts Ctrl-C to the
 * program's end.
 */
#include "toolkit/Keys.h"

#include "platform/Console.h"
#include "toolkit/Utilities.h"

namespace toolkit {

std::uint8_t ReadKeyCode() {
  std::uint8_t key = platform::ReadKey();
  if (key == 0 && platform::KeyPressed()) {
    key = platform::ReadKey();
    // Scan code 75 becomes 203, kLeft.
    if (key < 128) key = static_cast<std::uint8_t>(key + 128);
  }
  if (key == kCtrlC) EndByUser();
  return key;
}

void EndByUser() {
  platform::EndingByUser();
  FatalExit(platform::kEndedByUser);
}

}  // namespace toolkit
