// The kit's fatal error report. The kit does its part: it writes back the
// open files not concerned by the error and describes the error in
// KEYFILE.ERR. Then the presenter the program installed at start-up shows
// it (the entry programs and printout: a beep, the "Keyed File Error"
// window, a wait for a key), and the program ends with exit code 0.
#pragma once

#include <cstdint>
#include <string>

namespace keyed {

enum class ReportVariant {
  kFull,     // entry programs: error texts and operation names
  kReduced,  // printout: one text for every code, no operation names
};

// Shows a fatal error once the kit has done its part: the code, the text
// the variant gives it (": " and the code's text, or empty) and whether
// KEYFILE.ERR was written. The program ends with exit code 0 when it
// returns; a presenter for tests may throw instead.
using FatalPresenter = void (*)(int code, const std::string& text, bool errorFileWritten);

// How the program wants its fatal reports; given to InitKit.
struct FatalReporting {
  FatalPresenter Present = nullptr;  // none: nothing is shown, the program ends at once
  ReportVariant Variant = ReportVariant::kFull;
};

// Code used for a keyed file whose contents break the format (a damaged file).
constexpr int kDamagedFile = 1010;

// Raises the report for the current operation; fileName empty for none.
[[noreturn]] void RaiseFatal(int code, const std::string& fileName, std::int32_t record);

// Makes a failed allocation anywhere in the program a fatal error report
// with code 8 ("Not enough memory"), raised as every other: the files not
// concerned written back, KEYFILE.ERR, the presenter, the end. Inside a kit
// operation the report names it and the file the operation was changing
// is left as it was last written; the report has no file and record lines
// (what ran short was memory, not a file). Call after InitKit.
void EndOnMemoryShortage();

// The text of a code in the error table, empty for codes not in it.
std::string ErrorText(int code);

namespace detail {

// What a fatal report says, as RaiseFatal hands it over from the kit's
// state: the error, and the kit operations in progress when it arose.
struct FatalError {
  int Code = 0;
  std::string FileName;  // empty: the report has no file and record lines
  std::int32_t Record = 0;
  std::string InnerOperation;   // the innermost named one, empty when none
  std::string CalledOperation;  // the one the program called (depth 1)
  int NestingDepth = 0;         // named operations in progress
};

// The report once the kit has done its part (the write-back): KEYFILE.ERR,
// the presenter, the end of the program. It knows nothing of the kit's
// state.
[[noreturn]] void ShowFatalReport(const FatalError& error, const FatalReporting& reporting);

}  // namespace detail

}  // namespace keyed
