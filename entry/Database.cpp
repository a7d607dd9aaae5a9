#include "entry/Database.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "entry/ProgramState.h"
#include "keyed/Keyed.h"
#include "platform/Files.h"
#include "records/DatabaseLayout.h"
#include "toolkit/Utilities.h"

namespace entry {

namespace {

constexpr int kChangesPerFlush = 5;

// The program's index handles in the layout's order: code, name, ASDP.
std::array<keyed::IndexFile*, 3> IndexHandles(ProgramState& state) {
  return {&state.CodeIndex, &state.NameIndex, &state.AsdpIndex};
}

}  // namespace

void OpenDatabase() {
  ProgramState& state = State();
  const records::DatabaseLayout& layout = *state.Config->Layout;
  const auto recordSize = static_cast<std::int16_t>(layout.RecordSize);
  const std::array<keyed::IndexFile*, 3> handles = IndexHandles(state);
  keyed::OpenFile(state.RecordFile, layout.DataFileName, recordSize);
  if (!keyed::StatusOk) {
    // Only a data file that is not there makes a new database: one that is
    // there but cannot be opened must never be replaced by an empty one.
    std::string actual;
    if (platform::Files().Resolve(layout.DataFileName, &actual) != platform::dos::kFileNotFound) {
      toolkit::FatalExit(layout.DataFileName + " exists but cannot be opened: nothing was changed");
    }
    // No data file: a new database. Stale index files beside no data file
    // describe nothing and are replaced.
    keyed::MakeFile(state.RecordFile, layout.DataFileName, recordSize);
    for (std::size_t i = 0; i < handles.size(); ++i) {
      const records::IndexLayout& index = layout.Indexes[i];
      keyed::MakeIndex(*handles[i], index.FileName, index.KeyLength, index.Duplicates);
    }
    NoteChange();
    return;
  }
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const records::IndexLayout& index = layout.Indexes[i];
    keyed::OpenIndex(*handles[i], index.FileName, index.KeyLength, index.Duplicates);
    // The start-up recovery has just rebuilt every missing index, so this
    // one was removed in the meantime: stop rather than guess.
    if (!keyed::StatusOk) {
      toolkit::FatalExit(index.FileName + " is missing: nothing was changed");
    }
  }
}

void FlushDatabase() {
  ProgramState& state = State();
  keyed::FlushFile(state.RecordFile);
  keyed::FlushIndex(state.CodeIndex);
  keyed::FlushIndex(state.NameIndex);
  keyed::FlushIndex(state.AsdpIndex);
}

void NoteChange() {
  ProgramState& state = State();
  ++state.ChangeCounter;
  if (state.ChangeCounter >= kChangesPerFlush) {
    FlushDatabase();
    state.ChangeCounter = 0;
  }
}

void CloseDatabase() {
  ProgramState& state = State();
  keyed::CloseFile(state.RecordFile);
  keyed::CloseIndex(state.CodeIndex);
  keyed::CloseIndex(state.NameIndex);
  keyed::CloseIndex(state.AsdpIndex);
}

}  // namespace entry
