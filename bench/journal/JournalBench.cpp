// One record's history read from a journal of N changes (default 100,000:
// adds of N/10 records and updates of them, as a site's years of work
// leave it), in process: with the index by code made first from the
// journal, and with it there. Medians of five.
//
//   journal_bench [N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "journal/Appender.h"
#include "journal/CodeIndex.h"
#include "journal/JournalFiles.h"
#include "journal/Maintenance.h"
#include "records/DatabaseLayout.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes its own copy, so the caller's times keep their run order; needs at least one value. Of
// five it returns the third smallest, index 5 / 2 = 2.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const records::DatabaseLayout& db = records::SoftwareLayout();
  test_support::CurrentTempDir dir("journal-bench");
  if (journal::TurnOn(db).Code != 0) return 1;
  journal::Appender appender;
  if (appender.Open(journal::JournalName(db)) != 0) return 1;
  // With N = 100000 there are 10000 codes: changes 0 to 9999 add them and the other 90000 give
  // each code nine updates. The floor of 1 keeps i % codes defined when N is below 10.
  const int codes = std::max(1, n / 10);
  for (int i = 0; i < n; ++i) {
    journal::Entry entry;
    entry.Action = i < codes ? journal::kAdd : journal::kUpdate;
    entry.Code = "PC-" + std::to_string(i % codes);
    entry.Slot = i % codes + 1;
    if (i < codes) {
      entry.Changes = {{"DEPT SER NUM", "", entry.Code}, {"DEPT", "", "Stores"}, {"ASDP NUMBER", "", "A7"},
                       {"MANUFACTURER", "", "Ferngrove Supply"}, {"SOFTWARE TITLE", "", "Widget"}};
    } else {
      // i - codes is the previous change to the same code: change 25000 takes PC-5000 from "Stores
      // 15000" to "Stores 25000".
      entry.Changes = {{"DEPT", "Stores " + std::to_string(i - codes), "Stores " + std::to_string(i)}};
    }
    appender.Stage(entry);
  }
  // The journal must be written and closed before the timed reads below; a non-zero code ends the
  // run with exit status 1.
  if (appender.WriteStaged() != 0) return 1;
  appender.Close();
  const std::string file = journal::HistoryFile(db);
  // A code from the middle, whose entries lie spread through the journal: for N = 100000, PC-5000
  // at changes 5000, 15000 and so on to 95000, ten in all.
  const std::string code = "PC-" + std::to_string(codes / 2);
  std::vector<double> made, there;
  std::size_t found = 0;
  for (int run = 0; run < 5; ++run) {
    // Without this removal only the first run would time the making of the index; the second call
    // of each run then finds it there.
    std::filesystem::remove(journal::IndexName(db));
    std::vector<journal::Entry> entries;
    auto start = Clock::now();
    journal::EntriesOfCode(db, file, code, entries);
    made.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    start = Clock::now();
    journal::EntriesOfCode(db, file, code, entries);
    there.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    found = entries.size();
  }
  std::printf("journal of %d entries (%ju bytes); history of one code: %zu entries\n", n,
              static_cast<std::uintmax_t>(std::filesystem::file_size(file)), found);
  std::printf("  index made from the journal first  %8.3f ms\n", Median(made));
  std::printf("  index there                        %8.3f ms\n", Median(there));
  return 0;
}
