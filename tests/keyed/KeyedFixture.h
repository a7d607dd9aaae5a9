// Shared set-up of the kit's tests: a fresh temporary directory as the
// current directory, the memory backend, a fresh kit that shows fatal
// reports as the programs do.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keyed/Keyed.h"
#include "platform/MemoryBackend.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace keyed_test {

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh kit (InitKit) with the programs' error window.
  static void FreshKit(keyed::ReportVariant variant = keyed::ReportVariant::kFull);

  // Runs `action`, which must end in the fatal report; a key is scripted
  // for the report's wait. Returns false when the action returned normally.
  bool EndsInReport(const std::function<void()>& action);

  std::vector<std::string> ErrorFileLines() const;  // KEYFILE.ERR split at CR LF

  platform::MemoryBackend backend_;
  std::optional<test_support::CurrentTempDir> dir_;
};

using test_support::FileExists;
using test_support::ReadFileIfAny;
using test_support::WriteFile;

// Little-endian 32-bit value at `offset` of a byte string.
std::int32_t At32(const std::string& bytes, std::size_t offset);
void Put32(std::string& bytes, std::size_t offset, std::int32_t value);
std::string Record(std::uint8_t fill, int size);  // marker 0, then `fill`

}  // namespace keyed_test
