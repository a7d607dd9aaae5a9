// Each index key of a record of the program's database, for adding, deleting
// and re-keying alike; derived as the database's layout says.
#pragma once

#include <string>

#include "entry/EntryConfig.h"
#include "entry/Record.h"

namespace entry {

// CodeIndex key: the code field exactly as stored.
std::string CodeKeyOf(const EntryConfig& config, const RecordBuffer& record);
// NameIndex key: the department's first 15 characters, upper-cased.
std::string NameKeyOf(const EntryConfig& config, const RecordBuffer& record);
// AsdpIndex key: the ASDP number's first 15 characters, upper-cased.
std::string AsdpKeyOf(const EntryConfig& config, const RecordBuffer& record);

}  // namespace entry
