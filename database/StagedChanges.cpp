/*
 * Plays a batch held in memory into one staged copy, adds before updates, with a single commit at
 * the end.
 */
#include "database/StagedChanges.h"

namespace database {

bool ApplyStaged(const records::DatabaseLayout& layout, const StagedChanges& changes, const CommittedCopy& copy,
                 std::string& error) {
  StagedDatabase staged(layout, copy);
  if (!staged.Open(error)) return false;
  for (const std::vector<std::uint8_t>& add : changes.Adds) staged.Add(add.data());
  for (const StagedChanges::Update& change : changes.Updates) staged.Update(change.Slot, change.Record.data());
  // Add and Update return nothing: a direct write that failed in them is kept and reported only
  // here.
  return staged.Commit(error);
}

}  // namespace database
