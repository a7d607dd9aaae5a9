// How each index key is derived from a record, for adding, deleting and
// searching alike.
#pragma once

#include <string>

#include "entry/EntryConfig.h"
#include "entry/Record.h"

namespace entry {

// The first 15 characters of the text, a..z upper-cased, as a key of at most
// 20 characters (NameIndex).
std::string UpperKey20(const std::string& text);
// The same as a key of at most 15 characters (AsdpIndex).
std::string UpperKey15(const std::string& text);

// CodeIndex key: the code field exactly as stored.
std::string CodeKeyOf(const EntryConfig& config, const RecordBuffer& record);
// NameIndex key: UpperKey20 of the department, cut to 15 characters.
std::string NameKeyOf(const EntryConfig& config, const RecordBuffer& record);
// AsdpIndex key: UpperKey15 of the ASDP number.
std::string AsdpKeyOf(const EntryConfig& config, const RecordBuffer& record);

}  // namespace entry
