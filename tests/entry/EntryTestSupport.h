// Running an entry program in-process on the memory backend, in a fresh
// temporary directory, and checking the database files it leaves.
//
//   ProgramRun run;                         // temp dir, memory backend
//   run.WriteConfig("SITE", 1);
//   run.Keys().PushKeys("A");
//   run.At([&] { EXPECT_EQ(run.ScreenText(2, 64, 15), "     0 records "); run.Keys().PushKeys("Q"); });
//   EXPECT_EQ(run.Run(software_db::RunSoftwareDb), 0);
//   EXPECT_EQ(CheckDatabase(software_db::SoftwareConfig()), NoProblems());
//
// At() queues a checkpoint: when the program next waits for a key and the
// scripted keys are used up, the checkpoint runs (look at the screen, the
// files, push more keys). A run whose keys and checkpoints are all used up
// ends the test with a failure instead of hanging.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "entry/EntryConfig.h"
#include "entry/Record.h"
#include "platform/MemoryBackend.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace entry_test {

class ScriptedBackend : public platform::MemoryBackend {
 public:
  void At(std::function<void()> checkpoint) { checkpoints_.push_back(std::move(checkpoint)); }
  std::size_t CheckpointsLeft() const { return checkpoints_.size(); }
  int NextKeyByte(bool wait) override;

 private:
  std::deque<std::function<void()>> checkpoints_;
};

// The result of a run: the exit code, or -1 when the script ran out.
constexpr int kScriptRanOut = -1;

class ProgramRun {
 public:
  // Makes and enters a temp dir and installs the backend: its own, or the
  // one given (which must outlive the run).
  explicit ProgramRun(ScriptedBackend* backend = nullptr);
  // At the end: back to the old directory, the temp dir removed.

  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // QEL.CFG with this site name and printer type (42 bytes, or `size`).
  void WriteConfig(const std::string& siteName, std::int16_t printerType = 0, int size = 42);

  ScriptedBackend& Keys() { return *backend_; }
  ScriptedBackend& Backend() { return *backend_; }
  void At(std::function<void()> checkpoint) { backend_->At(std::move(checkpoint)); }

  // Runs the program once (fresh halt hooks, fresh screen); Halted gives its
  // exit code.
  int Run(int (*program)());

  const std::string& Directory() const { return dir_.Path(); }
  std::string Path(const std::string& name) const { return dir_.Path(name); }

  // Screen text of row y from column x, n cells.
  std::string ScreenText(int y, int x, int n) const;
  std::uint8_t AttrAt(int x, int y) const { return backend_->Attr(x, y); }

 private:
  test_support::CurrentTempDir dir_;
  ScriptedBackend ownBackend_;
  ScriptedBackend* backend_;
};

// --- Typing --------------------------------------------------------------

// Extended keys as the bytes the keyboard gives (0, then the scan code), for
// use inside key strings.
namespace key {
inline const std::string kF2{"\0<", 2};
inline const std::string kF3{"\0=", 2};
inline const std::string kUp{"\0H", 2};
inline const std::string kDown{"\0P", 2};
inline const std::string kRight{"\0M", 2};
inline const std::string kEsc{"\x1B"};
}  // namespace key

// Keys for one new record on the form: for each form index from 0 up to the
// highest one given, its text (replacing the field) then Tab; F2 at the end.
void TypeRecord(platform::MemoryBackend& keys, const std::map<int, std::string>& fields);

// Checks the form as drawn: every label ending two columns left of its
// field, in white on blue, and every box of blanks in black on light grey.
void ExpectFormDrawn(const ProgramRun& run, const entry::EntryConfig& config);

// A new record the checks must refuse: the fields typed, the error line as
// shown, and the form index editing must resume at.
struct RejectedRecord {
  std::map<int, std::string> fields;
  std::string error;
  int cursorIndex = 0;
};

// Queues Add, the record and F2, then checks at the waits that follow: the
// error line with one beep, after a key the cursor in the named field with
// the typed text still on the form; then Esc abandons the record and Q ends
// the program. Run the program afterwards.
void ExpectRejected(ProgramRun& run, const entry::EntryConfig& config, const RejectedRecord& record);

// --- Files -------------------------------------------------------------------

std::uint64_t FileSize(const std::string& path);  // 0 when missing
using test_support::FileExists;
using test_support::ReadFileIfAny;

// Records in use of the configured data file: record number and bytes.
std::vector<std::pair<std::int32_t, entry::RecordBuffer>> RecordsInUse(
    const entry::EntryConfig& config);

// An index's entries in key order as (key, record number).
std::vector<std::pair<std::string, std::int32_t>> IndexEntries(const std::string& name,
                                                                std::uint8_t keyLength,
                                                                std::uint8_t duplicates);

// Whole-file checks of the four files, then that each index holds exactly the
// keys derived from the records in use. Empty when all is well; otherwise
// one plain-word line per problem.
std::vector<std::string> CheckDatabase(const entry::EntryConfig& config);
inline std::vector<std::string> NoProblems() { return {}; }

// Builds the four files directly with the kit: records (already laid out)
// stored in order with their keys. The kit must be free (no program running).
void SeedDatabase(const entry::EntryConfig& config, const std::vector<entry::RecordBuffer>& records);

// A record with the given fields (by form index) set, and the mark and
// derived fields set as the program sets them before writing.
entry::RecordBuffer MakeRecord(const entry::EntryConfig& config,
                               const std::map<int, std::string>& fields);

}  // namespace entry_test
