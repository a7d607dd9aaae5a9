// Helpers for the end-to-end tests of the real entry programs: a data set
// directory with a QEL.CFG, and in-process checks of the files a program
// left there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "entry/EntryConfig.h"
#include "entry/Record.h"
#include "tests/e2e/Harness.h"
#include "tests/support/WaitUntil.h"

namespace entry_test {

// A fresh directory holding a QEL.CFG with this site name and printer type.
std::string MakeDataSetDirectory(const std::string& siteName, std::int16_t printerType);

// Runs `work` with the current directory set to `dir`.
template <typename Work>
auto InDirectory(const std::string& dir, Work work) {
  struct Back {
    std::filesystem::path old = std::filesystem::current_path();
    ~Back() {
      std::error_code ignored;
      std::filesystem::current_path(old, ignored);
    }
  } back;
  std::filesystem::current_path(dir);
  return work();
}

// CheckDatabase on the files in `dir`.
std::vector<std::string> CheckDatabaseIn(const std::string& dir, const entry::EntryConfig& config);

// SeedDatabase in `dir`.
void SeedDatabaseIn(const std::string& dir, const entry::EntryConfig& config,
                    const std::vector<entry::RecordBuffer>& records);

// The records in use in `dir`.
std::vector<std::pair<std::int32_t, entry::RecordBuffer>> RecordsInUseIn(
    const std::string& dir, const entry::EntryConfig& config);

// Waits until screen row `row` (1-based) of the session holds `text`.
bool WaitForRowText(e2e::Session& session, int row, const std::string& text, int timeoutMs = static_cast<int>(test_support::kPatience.count()));

// Every file of the directory with its bytes, by name.
std::vector<std::pair<std::string, std::string>> DirectoryContents(const std::string& dir);

}  // namespace entry_test
