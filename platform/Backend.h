// What differs between the real terminal and the in-memory test environment.
// The shared cell model (ScreenModel.h) calls into the installed backend to
// present the screen, read keys, make sound, tell the time, print and end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Console.h"

namespace platform {

class ScreenModel;

class Backend {
 public:
  virtual ~Backend() = default;

  // Brings what the user sees up to date with the model. `urgent` is true when
  // the program is about to wait (key read, delay, end): then the screen must
  // be current; otherwise the backend may defer (batching writes).
  virtual void Present(const ScreenModel& screen, bool urgent) = 0;

  // Next byte of keyboard input in PC form (plain code, or 0 followed by a
  // scan code). With wait false returns -1 when nothing is waiting.
  virtual int NextKeyByte(bool wait) = 0;

  // True when keyboard input has arrived that the program has not read yet
  // (typed ahead, pasted); takes none of it.
  virtual bool InputWaiting() = 0;

  // Returns once the user can see the screen: at once, unless the terminal
  // is too small to show it. Keys typed meanwhile are dropped, Ctrl-C
  // excepted, which ends the wait.
  virtual void WaitWhileHidden() = 0;

  virtual void Sound(int hertz) = 0;
  virtual void NoSound() = 0;
  virtual void Delay(int milliseconds) = 0;
  virtual DateTime Now() = 0;

  // 0 on success, else a DOS-style error code.
  virtual int PrinterWrite(std::string_view bytes) = 0;
  // Job marks (Console.h). A backend whose printer has no jobs keeps these.
  virtual void PrinterBeginJob() {}
  virtual int PrinterEndJob() { return 0; }
  // The cause of the last printer failure in words; empty when the backend
  // knows no more than the code.
  virtual std::string PrinterFailureCause() { return {}; }

  // While on, a termination signal ends the program at once (see
  // EndAtOnceOnTermination in Console.h). A backend without signals keeps this.
  virtual void SetEndAtOnce(bool) {}

  // How End leaves the terminal (Console.h: EndingByUser, SayAfterEnd):
  // with the last screen's rows printed on it or not, and the lines said
  // after it (`first`: ahead of those already given). A backend without a
  // terminal keeps these.
  virtual void KeepLastScreenAtEnd(bool) {}
  virtual void SayAfterEnd(std::string, bool /*first*/) {}

  // Ends the program after the halt hooks have run. The memory backend throws.
  [[noreturn]] virtual void End(int exitCode) = 0;
};

// Installs the backend all Console.h services use (not owned). Installing
// one resets the screen model to a blank screen in the start-up attribute,
// the whole screen as current window, the cursor at (1, 1).
void UseBackend(Backend* backend);
Backend& CurrentBackend();

// The exception the memory backend's End throws.
struct Halted {
  int exitCode;
};

}  // namespace platform
