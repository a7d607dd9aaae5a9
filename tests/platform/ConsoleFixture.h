// A fresh console over a memory backend for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/Backend.h"
#include "platform/Console.h"
#include "platform/InProcessRuns.h"
#include "platform/MemoryBackend.h"

namespace platform::test {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearHaltHooks();
    UseBackend(&backend);
  }
  void TearDown() override {
    ClearHaltHooks();
    UseBackend(nullptr);
  }

  // Row y from column x1 to x2 (screen coordinates, inclusive).
  std::string Cells(int y, int x1, int x2) const {
    return backend.Row(y).substr(x1 - 1, x2 - x1 + 1);
  }

  MemoryBackend backend;
};

}  // namespace platform::test
