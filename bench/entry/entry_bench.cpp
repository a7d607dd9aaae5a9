// Benchmark of software_db over large databases: the time from the last key
// of an operation to the screen waiting for the next key, on the memory
// backend (its Delay does not sleep, so the listings' pacing is left out),
// with the printer written to a plain file LPT1.
//
//   entry_bench [record counts...]     default: 1000 10000 100000
//   entry_bench --startup-only [record counts...]
//   entry_bench --journal [record counts...]
//
// --startup-only times only the start-up to the main menu, once after a
// clean end and once after an unclean one (the writer's marker left behind)
// with the three index files lost: the check of the data file and the
// rebuild of all three indexes.
//
// --journal times the same with the change journal on (an empty qelS.JNL
// beside the seeded data file, as qel journal on leaves it).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "repair/InProcessRuns.h"
#include "software_db/SoftwareConfig.h"
#include "repair/Recovery.h"
#include "repair/WriterLock.h"
#include "software_db/SoftwareDb.h"
#include "tests/entry/EntryTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace key = entry_test::key;

// The memory backend with the printer going to a file, as LPT1 does.
class FilePrinterBackend : public entry_test::ScriptedBackend {
 public:
  ~FilePrinterBackend() override {
    if (fd_ >= 0) ::close(fd_);
  }
  int PrinterWrite(std::string_view bytes) override {
    if (fd_ < 0) fd_ = ::open("LPT1", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : 101;
  }

 private:
  int fd_ = -1;
};

std::string Code(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "C%07d", i);
  return text;
}

std::vector<entry::RecordBuffer> MakeRecords(const entry::EntryConfig& config, int count) {
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  std::mt19937 random(12345);
  std::shuffle(order.begin(), order.end(), random);
  std::vector<entry::RecordBuffer> records;
  records.reserve(order.size());
  for (int i : order) {
    records.push_back(entry_test::MakeRecord(
        config, {{2, Code(i)},
                 {3, "A" + std::to_string(random() % 100000)},
                 {4, "DEPT" + std::to_string(i % 50)},
                 {8, "MANUFACTURER"},
                 {9, "TITLE"},
                 {7, "WP"}}));
  }
  return records;
}

struct Step {
  std::string name;  // empty: not measured
  std::string keys;
};

struct ScaleResult {
  double seedMs = 0;
  std::vector<std::string> names;
  std::map<std::string, double> times;
  unsigned long long printed = 0;
};

bool journaled = false;

ScaleResult RunScale(int count) {
  const auto& config = software_db::SoftwareConfig();
  FilePrinterBackend backend;
  entry_test::ProgramRun run(&backend);
  run.WriteConfig("BENCH", 1);
  auto seedStart = Clock::now();
  entry_test::SeedDatabase(config, MakeRecords(config, count));
  double seedMs = std::chrono::duration<double, std::milli>(Clock::now() - seedStart).count();
  if (journaled) std::fclose(std::fopen("qelS.JNL", "w"));

  const std::string middle = Code(count / 2);
  const std::vector<Step> steps = {
      {"", "A"},
      {"add one record", "\t\tNEW0001\tA1\tNEWDEPT" + key::kF2},
      {"", key::kEsc},
      {"find by serial number", "F" + middle + "\r"},
      {"next (by code)", "N"},
      {"previous (by code)", "P"},
      {"", "E"},
      {"find by ASDP number", "F\rA5\r"},
      {"next (by department)", "N"},
      {"", "E"},
      {"find by department", "F\r\rDEPT25\r"},
      {"", "U"},
      {"update (serial number changed)", "\t\tUPDATED" + key::kF2},
      {"delete", "D"},
      {"", "E"},
      {"list to printer by serial number", "LPD"},
      {"list to printer by department", "LP" + key::kRight + "\r"},
      {"list to printer by ASDP number", "LPA"},
      {"list to printer unsorted", "LPU"},
      {"", "Q"},
  };
  std::map<std::string, double> times;
  std::vector<std::string> names;
  auto last = Clock::now();
  std::string measuring = "start-up to main menu";
  std::size_t next = 0;
  std::function<void()> checkpoint = [&] {
    auto now = Clock::now();
    if (!measuring.empty()) {
      times[measuring] = std::chrono::duration<double, std::milli>(now - last).count();
      names.push_back(measuring);
    }
    if (next >= steps.size()) return;
    const Step& step = steps[next++];
    measuring = step.name;
    run.Keys().PushKeys(step.keys);
    run.At(checkpoint);
    last = Clock::now();
  };
  run.At(checkpoint);
  last = Clock::now();
  run.Run(software_db::RunSoftwareDb);
  return {seedMs, names, times, static_cast<unsigned long long>(entry_test::FileSize(run.Path("LPT1")))};
}

constexpr int kRepetitions = 3;  // the best of three runs is reported

// Milliseconds from the program's start to the first key it waits for: the
// main menu, or after an unclean end the first of the start-up check's
// notices shown over it (the form is drawn by then). Each notice takes a
// key before the menu does; Q at the menu quits.
double TimeStartUp(entry_test::ProgramRun& run) {
  const auto start = Clock::now();
  double ms = -1;
  std::function<void()> answer = [&] {
    if (ms < 0) ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (run.ScreenText(25, 1, 8) == " Error: ") {
      run.Keys().PushKeys("\r");
      run.At(answer);
    } else {
      run.Keys().PushKeys("Q");
    }
  };
  run.At(answer);
  run.Run(software_db::RunSoftwareDb);
  return ms;
}

void RunStartUps(int count) {
  const auto& config = software_db::SoftwareConfig();
  FilePrinterBackend backend;
  entry_test::ProgramRun run(&backend);
  run.WriteConfig("BENCH", 1);
  entry_test::SeedDatabase(config, MakeRecords(config, count));
  const double clean = TimeStartUp(run);
  // What a killed writer leaves: its marker; and no index files at all.
  repair::TakeWriterLock(config.Layout->MarkerFileName);
  repair::AbandonWriting();
  for (const records::IndexLayout& index : config.Layout->Indexes) std::remove(index.FileName.c_str());
  const double unclean = TimeStartUp(run);
  std::printf("%8d records (start-up only)\n", count);
  std::printf("  %-34s %10.3f ms\n", "start-up after a clean end", clean);
  std::printf("  %-34s %10.3f ms\n", "start-up, unclean end, no indexes", unclean);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  bool startUpOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--startup-only") {
      startUpOnly = true;
    } else if (std::string(argv[i]) == "--journal") {
      journaled = true;
    } else {
      counts.push_back(std::atoi(argv[i]));
    }
  }
  if (counts.empty()) counts = {1000, 10000, 100000};
  if (startUpOnly) {
    for (int count : counts) RunStartUps(count);
    return 0;
  }
  for (int count : counts) {
    ScaleResult best = RunScale(count);
    for (int i = 1; i < kRepetitions; ++i) {
      ScaleResult again = RunScale(count);
      for (auto& [name, ms] : best.times) ms = std::min(ms, again.times[name]);
    }
    std::printf("%8d records (seeded in %.0f ms), best of %d runs\n", count, best.seedMs, kRepetitions);
    for (const std::string& name : best.names) {
      std::printf("  %-34s %10.3f ms\n", name.c_str(), best.times[name]);
    }
    std::printf("  LPT1 after the four listings: %llu bytes\n", best.printed);
    std::fflush(stdout);
  }
  return 0;
}
