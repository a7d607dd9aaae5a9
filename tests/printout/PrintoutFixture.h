// Runs printout in-process over the memory backend in a fresh temporary
// directory, with data files built through the keyed-file kit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MemoryBackend.h"
#include "records/HardwareRecord.h"
#include "records/SoftwareRecord.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace printout_test {

using test_support::FileExists;

// A slot of a data file to build: a record, or a deleted slot.
template <typename Record>
struct Slot {
  Record record{};
  bool deleted = false;
};

// Printer bytes in a notation a person can read and diff: CR LF as a line
// end, ESC as <ESC>, a form feed as <FF> and a line end, every other control
// byte (a lone CR or LF included) and every byte above 126 as <hh>.
std::string Visible(const std::string& bytes);

// True when every CR is followed by LF and every LF follows a CR.
bool LineEndsAreCrLf(const std::string& bytes);

// How often `part` occurs in `text` (overlaps included).
int Occurrences(const std::string& text, const std::string& part);

// The contents of tests/printout/expected/<name>.
std::string ExpectedFile(const std::string& name);

class PrintoutTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // QEL.CFG with the printer type at bytes 38..39.
  void WriteConfig(std::int16_t printerType);
  // The data file (and its three empty indexes) with these slots, in order.
  void WriteHardware(const std::vector<Slot<records::HardwareRecord>>& slots);
  void WriteSoftware(const std::vector<Slot<records::SoftwareRecord>>& slots);

  // Runs printout with the keys; returns its exit code (a run whose key
  // script runs out fails the test and returns -1).
  int Run(const std::string& keys);
  // Runs printout until it waits for a key after the script: the screen is
  // then as the user sees it.
  void RunUntilWaiting(const std::string& keys);

  std::string Printed() const { return backend_->PrinterBytes(); }
  std::string Row(int y) const { return backend_->Row(y); }

  platform::MemoryBackend& Backend() { return *backend_; }
  // Replaces the backend (for one that injects printer failures).
  void UseBackend(platform::MemoryBackend* backend);

  std::string dir_;

 private:
  std::optional<test_support::CurrentTempDir> temp_;
  std::unique_ptr<platform::MemoryBackend> ownBackend_;
  platform::MemoryBackend* backend_ = nullptr;
};

// Record builders. Fields left out stay empty; RecordMark defaults to the
// entry program's mark.
records::HardwareRecord Hardware(const std::string& dept, const std::string& division);
records::SoftwareRecord Software(const std::string& dept, const std::string& division,
                                  const std::string& categoryCode);

}  // namespace printout_test
