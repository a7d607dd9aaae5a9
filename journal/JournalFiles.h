// Where a database's change journal lives: beside its data file, named after
// it (qelS.DAT: qelS.JNL). While that file is there every writer appends to
// it; `qel journal off` renames it to the kept name (qelS.JNO), which no
// writer looks at, and `on` renames it back, so the history and its chain
// go on where they stopped. The index by code (qelS.JNX) is only ever made
// from the journal, and made again whenever it does not cover it.
#pragma once

#include <string>

#include "records/DatabaseLayout.h"

namespace journal {

std::string JournalName(const records::DatabaseLayout& layout);
std::string KeptName(const records::DatabaseLayout& layout);
std::string IndexName(const records::DatabaseLayout& layout);

// True when the journal file is there: journaling is on.
bool JournalOn(const records::DatabaseLayout& layout);

// Who writes an entry: the login name, the machine and the program.
struct Writer {
  std::string User;
  std::string Host;
  std::string Program;
  long Pid = 0;
};
Writer CurrentWriter();
// The program name entries carry from now on (the default is the
// program's file name): "qel import" says more than "qel".
void SetProgramName(const std::string& name);

// The time now as the entries write it: 2027-01-02T13:04:23Z.
std::string UtcNow();

}  // namespace journal
