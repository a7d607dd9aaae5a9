// The in-memory backend for tests: scripted keys, a fixed clock, recorded
// delays and sounds, a captured printer, and an End that throws
// platform::Halted so that a whole program run can be driven in-process.
//
//   platform::MemoryBackend backend;
//   platform::UseBackend(&backend);       // blank screen, cursor (1, 1)
//   backend.PushKeys("ABC\r");
//   backend.PushExtended(platform::MemoryBackend::kF2);
//   ... run the code under test ...
//   EXPECT_EQ(backend.Row(25).substr(0, 5), "Saved");
//
// A read that would wait on an empty script throws ScriptExhausted, so a test
// whose script runs short fails instead of hanging.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Backend.h"
#include "platform/Console.h"

namespace platform {

// Thrown by MemoryBackend::NextKeyByte(true) when no scripted key is left.
struct ScriptExhausted {};

class MemoryBackend : public Backend {
 public:
  // PC scan codes of the extended keys the programs use.
  static constexpr std::uint8_t kF2 = 60;
  static constexpr std::uint8_t kF3 = 61;
  static constexpr std::uint8_t kHome = 71;
  static constexpr std::uint8_t kUp = 72;
  static constexpr std::uint8_t kLeft = 75;
  static constexpr std::uint8_t kRight = 77;
  static constexpr std::uint8_t kEnd = 79;
  static constexpr std::uint8_t kDown = 80;
  static constexpr std::uint8_t kDel = 83;

  struct Tone {
    int hertz;
    int milliseconds;  // delays waited between Sound and NoSound
    bool operator==(const Tone&) const = default;
  };

  // --- Keyboard script. Keys are typed by hand, one whenever the program
  // reads, except a paste, which has arrived whole before the program reads.
  void PushKeys(std::string_view bytes);  // each byte as a plain key
  void PushPaste(std::string_view bytes);
  void PushKey(std::uint8_t code);
  void PushExtended(std::uint8_t scanCode);  // 0, then the scan code
  std::size_t KeysLeft() const { return keys_.size(); }

  // --- Clock.
  static constexpr DateTime kDefaultNow{2026, 12, 22, 9, 5, 7};
  void SetNow(const DateTime& now) { now_ = now; }

  // --- What the program did.
  long long TotalDelayMs() const { return totalDelayMs_; }
  const std::vector<int>& Delays() const { return delays_; }
  // Finished tones, and the one still sounding (if any) last.
  std::vector<Tone> Tones() const;
  const std::string& PrinterBytes() const { return printer_; }
  // From now on every PrinterWrite fails with `code` and stores nothing;
  // 0 makes the printer work again.
  void FailPrinterWrites(int code) { printerFailure_ = code; }
  int UrgentPresents() const { return urgentPresents_; }
  int DeferredPresents() const { return deferredPresents_; }

  // --- The screen as the program left it (screen coordinates, 1-based).
  std::vector<std::string> TextRows() const;  // 25 rows of 80 CP437 bytes
  std::string Row(int y) const;
  std::uint8_t Char(int x, int y) const;
  std::uint8_t Attr(int x, int y) const;
  // Row y's attributes as 160 hex digits ("0707...1F1F").
  std::string AttrHex(int y) const;
  // Row y's attributes as runs, e.g. "07*10 1F*60 07*10" (count in cells).
  std::string AttrRuns(int y) const;
  int CursorX() const;
  int CursorY() const;

  // How End would leave the terminal (Backend.h).
  bool KeepsLastScreenAtEnd() const { return keepLastScreen_; }
  const std::vector<std::string>& LinesAfterEnd() const { return afterEnd_; }

  // --- Backend.
  void KeepLastScreenAtEnd(bool keep) override { keepLastScreen_ = keep; }
  void SayAfterEnd(std::string line, bool first) override {
    afterEnd_.insert(first ? afterEnd_.begin() : afterEnd_.end(), std::move(line));
  }
  void Present(const ScreenModel& screen, bool urgent) override;
  int NextKeyByte(bool wait) override;
  bool InputWaiting() override { return pastedLeft_ > 0; }
  void WaitWhileHidden() override {}
  void Sound(int hertz) override;
  void NoSound() override;
  void Delay(int milliseconds) override;
  DateTime Now() override { return now_; }
  int PrinterWrite(std::string_view bytes) override;
  int PrinterEndJob() override { return printerFailure_; }
  [[noreturn]] void End(int exitCode) override;

 private:
  void Queue(std::uint8_t byte, bool pasted);

  std::deque<std::uint8_t> keys_;
  std::deque<bool> pasted_;  // per queued byte: part of a paste
  std::size_t pastedLeft_ = 0;
  DateTime now_ = kDefaultNow;
  long long totalDelayMs_ = 0;
  std::vector<int> delays_;
  std::vector<Tone> tones_;
  bool sounding_ = false;
  Tone current_{0, 0};
  std::string printer_;
  int printerFailure_ = 0;
  int urgentPresents_ = 0;
  int deferredPresents_ = 0;
  bool keepLastScreen_ = true;
  std::vector<std::string> afterEnd_;
};

}  // namespace platform
