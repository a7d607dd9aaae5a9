// A fatal-report presenter for tests and the fuzzer: instead of a window and
// the end of the program, the report comes back as an exception once the
// kit has done its part (write-back, KEYFILE.ERR).
#pragma once

#include <string>

#include "keyed/FatalReport.h"

namespace keyed_test {

struct FatalReported {
  int Code = 0;
  std::string Text;
  bool ErrorFileWritten = false;
};

[[noreturn]] inline void ThrowReport(int code, const std::string& text, bool errorFileWritten) {
  throw FatalReported{code, text, errorFileWritten};
}

inline keyed::FatalReporting ThrowingReports(keyed::ReportVariant variant = keyed::ReportVariant::kFull) {
  return {ThrowReport, variant};
}

}  // namespace keyed_test
