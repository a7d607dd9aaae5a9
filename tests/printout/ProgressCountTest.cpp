// The running count of the progress window: however the digits reach the
// screen, the count row must read as if each count had been written whole
// from the count column, every kCountsPerWrite counts and whenever the
// count is asked to show, and a new window must not trust the digits that
// the previous one showed.
#include <gtest/gtest.h>

#include <string>

#include "platform/Backend.h"
#include "platform/Console.h"
#include "platform/MemoryBackend.h"
#include "reports/ProgramState.h"
#include "reports/Progress.h"

namespace printout_test {
namespace {

class ProgressCount : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseBackend(&backend_);
    reports::ResetProgramState();
  }
  // Row 6 of the window (screen row 14) from its column 1 (screen column 17):
  // the label, the first 0, blanks up to the count column, the count, and one
  // blank behind it.
  static std::string Expected(const reports::ProgressTexts& texts, std::int32_t count) {
    std::string row = std::string(texts.Label) + "0";
    row.resize(static_cast<std::size_t>(texts.CountColumn - 1), ' ');
    row += std::to_string(count);
    return row + " ";
  }
  std::string Shown(std::size_t length) const {
    return backend_.Row(14).substr(16, length);
  }
  platform::MemoryBackend backend_;
};

// Counts at which a digit other than the last, or the number of digits,
// changes, for report 1 (whose first count falls on the label's 0) and for
// a report that counts two columns behind it: shown when asked (most of
// them), or written as the count goes (the multiples of 64, not asked).
TEST_F(ProgressCount, RowReadsAsTheWholeCountWhenShown) {
  static_assert(reports::kCountsPerWrite == 64);
  const std::int32_t kChecked[] = {1, 2, 9, 10, 11, 19, 20, 64, 99, 100, 101, 109, 110, 128,
                                   192, 999, 1000, 1001, 1024, 1099, 1100, 9984, 9999, 10000,
                                   10001};
  for (int report : {1, 2, 5}) {
    SCOPED_TRACE(report);
    const reports::ProgressTexts& texts = reports::ReportProgress(report);
    reports::ShowProgress(texts);
    std::size_t next = 0;
    for (std::int32_t count = 1; count <= 10001; ++count) {
      reports::UpdateProgress(texts, count);
      if (next < std::size(kChecked) && kChecked[next] == count) {
        ++next;
        if (count % 64 != 0) reports::ShowProgressCount();
        const std::string expected = Expected(texts, count);
        EXPECT_EQ(Shown(expected.size()), expected) << count;
        EXPECT_EQ(platform::CursorColumn(),
                  texts.CountColumn + static_cast<int>(std::to_string(count).size()))
            << count;
        EXPECT_EQ(platform::CursorRow(), 6) << count;
      }
    }
  }
}

// A window drawn anew is blank behind its first 0, whatever the last one
// showed: the same count, or one sharing its leading digits, is written.
TEST_F(ProgressCount, NewWindowShowsEveryDigitAgain) {
  const struct {
    std::int32_t before, after;
  } kCases[] = {{3, 3}, {1, 1}, {25, 25}, {25, 26}, {120, 129}};
  const reports::ProgressTexts& texts = reports::ReportProgress(6);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.before);
    reports::ShowProgress(texts);
    for (std::int32_t count = 1; count <= c.before; ++count) {
      reports::UpdateProgress(texts, count);
    }
    reports::ShowProgressCount();
    reports::ShowProgress(texts);
    reports::UpdateProgress(texts, c.after);
    reports::ShowProgressCount();
    const std::string expected = Expected(texts, c.after);
    EXPECT_EQ(Shown(expected.size()), expected);
  }
}

}  // namespace
}  // namespace printout_test
