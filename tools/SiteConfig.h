// The site's QEL.CFG as qel init writes it and qel config shows it. The
// record itself is records/ConfigRecord.h.
#pragma once

#include <cstdint>
#include <string>

#include "records/ConfigRecord.h"

namespace tools {

// The stored (code page 437) form of a site name typed in UTF-8. False,
// with the reason, for a name longer than the record holds or with a
// character it cannot hold (a control character, or one without a code in
// code page 437).
bool SiteNameToRecord(const std::string& utf8, std::string& stored, std::string& reason);

// What a printer type means to the programs, in words.
std::string PrinterTypeMeaning(std::int16_t type);

// The name of the site's QEL.CFG in the current directory as the programs
// find it (a DOS copy may have it in another case); "QEL.CFG" when none.
std::string ConfigFileName();

// Writes `name` in the current directory so that a crash leaves the old file
// or the new one (platform/FileReplace.h). Returns 0 or the file service's
// DOS-style code.
int WriteConfigFile(const std::string& name, const records::ConfigRecord& config);

}  // namespace tools
