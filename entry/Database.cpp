#include "entry/Database.h"

#include <cstdint>
#include <string>

#include "entry/IndexKeys.h"
#include "entry/ProgramState.h"
#include "entry/Record.h"
#include "keyed/Keyed.h"
#include "platform/Files.h"
#include "toolkit/Utilities.h"

namespace entry {

namespace {

constexpr int kChangesPerFlush = 5;

struct IndexLayout {
  keyed::IndexFile* Index;
  const std::string* Name;
  std::uint8_t KeyLength;
  std::uint8_t Duplicates;
  std::string (*KeyOf)(const EntryConfig&, const RecordBuffer&);
};

std::vector<IndexLayout> IndexLayouts(ProgramState& state) {
  const EntryConfig& config = *state.Config;
  return {{&state.CodeIndex, &config.CodeIndexName, 20, 0, CodeKeyOf},
          {&state.NameIndex, &config.NameIndexName, 20, 1, NameKeyOf},
          {&state.AsdpIndex, &config.AsdpIndexName, 15, 1, AsdpKeyOf}};
}

// Makes the index afresh and files the key of every record in use.
void RebuildIndex(ProgramState& state, const IndexLayout& layout) {
  keyed::MakeIndex(*layout.Index, *layout.Name, layout.KeyLength, layout.Duplicates);
  RecordBuffer record{};
  std::int32_t last = keyed::FileRecordCount(state.RecordFile) - 1;
  for (std::int32_t number = 1; number <= last; ++number) {
    keyed::GetRec(state.RecordFile, number, record.data());
    if (RecordStatusOf(record) != 0) continue;
    std::int32_t reference = number;
    std::string key = layout.KeyOf(*state.Config, record);
    keyed::AddKey(*layout.Index, reference, key);
  }
  keyed::FlushIndex(*layout.Index);
}

}  // namespace

void OpenDatabase(std::vector<std::string>& notices) {
  ProgramState& state = State();
  const EntryConfig& config = *state.Config;
  keyed::OpenFile(state.RecordFile, config.DataFileName, config.RecordSize);
  std::vector<IndexLayout> layouts = IndexLayouts(state);
  if (!keyed::StatusOk) {
    // Only a data file that is not there makes a new database: one that is
    // there but cannot be opened must never be replaced by an empty one.
    std::string actual;
    if (platform::Files().Resolve(config.DataFileName, &actual) != platform::dos::kFileNotFound) {
      toolkit::FatalExit(config.DataFileName + " exists but cannot be opened: nothing was changed");
    }
    // No data file: a new database. Stale index files beside no data file
    // describe nothing and are replaced.
    keyed::MakeFile(state.RecordFile, config.DataFileName, config.RecordSize);
    for (const IndexLayout& layout : layouts) {
      keyed::MakeIndex(*layout.Index, *layout.Name, layout.KeyLength, layout.Duplicates);
    }
    NoteChange();
    return;
  }
  for (const IndexLayout& layout : layouts) {
    keyed::OpenIndex(*layout.Index, *layout.Name, layout.KeyLength, layout.Duplicates);
    if (keyed::StatusOk) continue;
    RebuildIndex(state, layout);
    notices.push_back(*layout.Name + " was missing and has been rebuilt from the data file");
  }
  keyed::StatusOk = true;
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
