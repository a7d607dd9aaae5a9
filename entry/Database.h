// Opening and closing the program's database (database/Database.h), with
// the program's own ending when its files cannot be opened.
#pragma once

namespace entry {

// Opens the data file and its three indexes. When the data file is not
// there (first use) all four are created and the creation counts as one
// change. Call after repair::PrepareForWriting, which has rebuilt every
// index missing beside a data file; an index that still cannot be opened,
// or a data file that is there but cannot be opened, ends the program with
// nothing changed.
void OpenDatabase();

// Closes the four files.
void CloseDatabase();

}  // namespace entry
