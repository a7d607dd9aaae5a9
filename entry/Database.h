// Opening, flushing and closing the four keyed files of an entry program.
#pragma once

#include <string>
#include <vector>

namespace entry {

// Opens the data file and its three indexes. When the data file cannot be
// opened (first use) all four are created and the creation counts as one
// change. When the data file opens but an index does not, that index is
// rebuilt from the records in use, so no stored record is lost; a notice
// naming each rebuilt file is appended to `notices` for the error line.
void OpenDatabase(std::vector<std::string>& notices);

// Counts one change; every fifth flushes the data file and the three indexes.
void NoteChange();

// Flushes the four files now.
void FlushDatabase();

// Closes the four files.
void CloseDatabase();

}  // namespace entry
