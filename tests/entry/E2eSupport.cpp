/*
 * Readies and inspects, from the test's own process, the data set directories that a separately
 * running entry program works in. The checking and seeding wrappers first install a memory screen,
 * then call their namesake with the current directory switched, since the files are opened by the
 * names in the config. The switch applies to the whole process and is undone even when the work
 * throws.
 */
#include "tests/entry/E2eSupport.h"

#include "platform/InProcessRuns.h"
#include "tests/support/SiteConfig.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>

#include "platform/Backend.h"
#include "platform/MemoryBackend.h"
#include "tests/e2e/Harness.h"
#include "tests/entry/EntryTestSupport.h"

namespace entry_test {

namespace {
// The in-process checks go through the kit, whose fatal report draws on the
// screen: give it a memory screen (never the test's terminal).
void UseMemoryScreen() {
  // Static because UseBackend is given its address, and the backend stays installed after this
  // function returns.
  static platform::MemoryBackend backend;
  platform::ClearHaltHooks();
  platform::UseBackend(&backend);
}
}  // namespace

std::string MakeDataSetDirectory(const std::string& siteName, std::int16_t printerType) {
  std::string dir = test_support::MakeTempDirectory("e2e");
  // The cast keeps the 16 bits as they are: a printer type of -1 is written as 65535.
  test_support::WriteSiteConfig(dir, siteName, static_cast<std::uint16_t>(printerType));
  return dir;
}

std::vector<std::string> CheckDatabaseIn(const std::string& dir, const entry::EntryConfig& config) {
  UseMemoryScreen();
  return InDirectory(dir, [&] { return CheckDatabase(config); });
}

void SeedDatabaseIn(const std::string& dir, const entry::EntryConfig& config,
                    const std::vector<entry::RecordBuffer>& records) {
  UseMemoryScreen();
  InDirectory(dir, [&] { SeedDatabase(config, records); });
}

std::vector<std::pair<std::int32_t, entry::RecordBuffer>> RecordsInUseIn(
    const std::string& dir, const entry::EntryConfig& config) {
  UseMemoryScreen();
  return InDirectory(dir, [&] { return RecordsInUse(config); });
}

bool WaitForRowText(e2e::Session& session, int row, const std::string& text, int timeoutMs) {
  return test_support::WaitUntil(
      [&] {
        std::vector<std::string> rows = session.Rows();
        // The size is tested first, as the session may show fewer rows than asked for. Row 6 is
        // rows[5].
        return static_cast<int>(rows.size()) >= row && rows[row - 1].find(text) != std::string::npos;
      },
      std::chrono::milliseconds(timeoutMs));
}

std::vector<std::pair<std::string, std::string>> DirectoryContents(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files.emplace_back(entry.path().filename().string(), ReadFileIfAny(entry.path().string()));
  }
  // A directory is iterated in no fixed order; sorting lets two snapshots be compared with ==.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace entry_test
