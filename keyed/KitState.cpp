#include "keyed/KitState.h"

#include <utility>

#include "keyed/FatalReport.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MemoryShortage.h"

namespace keyed {

namespace detail {

int NestingDepth() { return static_cast<int>(K().Operations.size()); }
std::string CalledOperation() { return K().Operations.empty() ? "" : K().Operations.front(); }
std::string InnerOperation() { return K().Operations.empty() ? "" : K().Operations.back(); }

void Kit::Restart(const FatalReporting& reporting) {
  Report = reporting;
  ReadOnly = false;
  InReport = false;
  Operations.clear();
  Concerned = 0;
  Changing = 0;
  Handles.TakeAll();  // InitKit has written back and closed what was open
}

void Fail(const DataFile& file, int code, std::int32_t record) {
  K().Concerned = Find(file) != nullptr ? file.Id : kUnregistered;
  RaiseFatal(code, file.Name, record);
}

std::uint32_t TakeConcernedFile() { return std::exchange(K().Concerned, 0); }

void RequireOpen(const DataFile& file) {
  if (file.Os == nullptr) Fail(file, platform::dos::kFileNotOpen, 0);
}

void RequireWritable(const DataFile& file) {
  if (ReadOnly()) Fail(file, platform::dos::kAccessDenied, 0);
}

namespace {

// Cleared however the report ends (a presenter for tests throws).
struct ReportInProgress {
  ReportInProgress() { K().InReport = true; }
  ~ReportInProgress() { K().InReport = false; }
  ReportInProgress(const ReportInProgress&) = delete;
  ReportInProgress& operator=(const ReportInProgress&) = delete;
};

}  // namespace

}  // namespace detail

void RaiseFatal(int code, const std::string& fileName, std::int32_t record) {
  // A failure while the report runs (its own file, the screen) must not
  // start a second report.
  if (detail::K().InReport) platform::Halt(0);
  detail::ReportInProgress reporting;

  // What is still sound goes to disk before anything else: the other open
  // files get their changed pages and headers; the file concerned is left
  // as it was last written.
  detail::WriteBackAllExcept(detail::TakeConcernedFile(), fileName);

  detail::ShowFatalReport({code, fileName, record, detail::InnerOperation(), detail::CalledOperation(),
                           detail::NestingDepth()},
                          detail::K().Report);
}

void EndOnMemoryShortage() {
  platform::EndOnMemoryShortage([] {
    detail::K().Concerned = detail::K().Changing;
    RaiseFatal(platform::dos::kNotEnoughMemory, "", 0);
  });
}

}  // namespace keyed
