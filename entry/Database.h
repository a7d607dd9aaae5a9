// Opening, flushing and closing the four keyed files of an entry program, as
// its database layout names them.
#pragma once

namespace entry {

// Opens the data file and its three indexes. When the data file cannot be
// opened (first use) all four are created and the creation counts as one
// change. Call after repair::PrepareForWriting, which has rebuilt every
// index missing beside a data file; an index that still cannot be opened
// ends the program with nothing changed.
void OpenDatabase();

// Counts one change; every fifth flushes the data file and the three indexes.
void NoteChange();

// Flushes the four files now.
void FlushDatabase();

// Closes the four files.
void CloseDatabase();

}  // namespace entry
