/*
 * Stands in for the kit's reporting and halt hooks: a fatal error writes back the other files
 * before it unwinds as an exception, and hooks are dropped.
 */
#include <functional>
#include <string>

#include "keyed/FatalReport.h"
#include "keyed/KitState.h"
#include "platform/Console.h"
#include "tests/keyed/fuzz/FuzzStub.h"

namespace keyed {

void SetReportVariant(ReportVariant) {}
std::string ErrorText(int) { return ""; }

void RaiseFatal(int code, const std::string& fileName, std::int32_t) {
  detail::WriteBackAllExcept(detail::TakeConcernedFile(), fileName);
  throw keyed_fuzz::Fatal{code};
}

}  // namespace keyed

namespace platform {
void AddHaltHook(std::function<void()>) {}
}  // namespace platform
