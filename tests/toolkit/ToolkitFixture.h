// A fresh screen over a memory backend for every toolkit test, and a short
// way to script keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Backend.h"
#include "platform/Console.h"
#include "platform/InProcessRuns.h"
#include "platform/MemoryBackend.h"

namespace toolkit::test {

using Backend = platform::MemoryBackend;

// One step of a key script: plain bytes, or an extended key by scan code.
struct Keys {
  Keys(const char* plain) : bytes(plain) {}
  Keys(std::string plain) : bytes(std::move(plain)) {}
  static Keys Extended(std::uint8_t scanCode) {
    Keys keys("");
    keys.extended = true;
    keys.scan = scanCode;
    return keys;
  }
  static Keys Code(std::uint8_t code) { return Keys(std::string(1, static_cast<char>(code))); }

  std::string bytes;
  bool extended = false;
  std::uint8_t scan = 0;
};

inline Keys Ext(std::uint8_t scanCode) { return Keys::Extended(scanCode); }

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearHaltHooks();
    platform::UseBackend(&backend);
  }
  void TearDown() override {
    platform::ClearHaltHooks();
    platform::UseBackend(nullptr);
  }

  void Push(std::initializer_list<Keys> script) {
    for (const Keys& step : script) {
      if (step.extended) {
        backend.PushExtended(step.scan);
      } else {
        backend.PushKeys(step.bytes);
      }
    }
  }

  // Row y from column x1 to x2 (screen coordinates, inclusive).
  std::string Cells(int y, int x1, int x2) const {
    return backend.Row(y).substr(x1 - 1, x2 - x1 + 1);
  }

  int Beeps() const {
    int count = 0;
    for (const Backend::Tone& tone : backend.Tones()) {
      if (tone == Backend::Tone{220, 200}) ++count;
    }
    return count;
  }

  Backend backend;
};

}  // namespace toolkit::test
