// The kit's fatal error report: beep, KEYFILE.ERR, the "Keyed File Error"
// window, a wait for a key, exit code 0.
#pragma once

#include <cstdint>
#include <string>

namespace keyed {

enum class ReportVariant {
  kFull,     // entry programs: error texts and operation names
  kReduced,  // printout: one text for every code, no operation names
};

// Chooses the variant (the default is kFull). printout calls this at start-up.
void SetReportVariant(ReportVariant variant);

// Code used for a keyed file whose contents break the format (a damaged file).
constexpr int kDamagedFile = 1010;

// Raises the report for the current operation; fileName empty for none.
[[noreturn]] void RaiseFatal(int code, const std::string& fileName, std::int32_t record);

// The text of a code in the error table, empty for codes not in it.
std::string ErrorText(int code);

}  // namespace keyed
