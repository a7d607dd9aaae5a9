// check_bench [RECORDS] [RUNS]: writes a software data set of RECORDS
// records (default 1,000,000; every tenth slot deleted) with sound indexes,
// then checks it RUNS times (default 3) as a set small enough to hold (its
// keys sorted in memory: "whole") and in bounded memory ("blocks"), each
// run in a fresh process, and prints the medians of wall time and peak
// resident memory with the ratio blocks / whole.
// Then it repairs the set RUNS times each way after the same damage (the
// header's free count wrong, the department index gone), likewise.
// check_bench --check whole|blocks DIR, check_bench --repair whole|blocks DIR,
// check_bench --write RECORDS DIR: one check, one damage and repair, the set
// written (what the runs start, so that the peak of each is its own).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/DatabaseLayout.h"
#include "repair/DatabaseCheck.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

int CheckOnce(const std::string& mode, const std::string& dir) {
  std::filesystem::current_path(dir);
  const repair::DatabaseCheck check =
      repair::CheckDatabase(records::SoftwareLayout(), mode == "blocks" ? 0 : repair::kWholeDataBytes);
  if (check.DataStreamed != (mode == "blocks") || !check.Clean()) {
    std::fprintf(stderr, "check_bench: the %s check is not as expected\n", mode.c_str());
    return 1;
  }
  return 0;
}

// Damages the set, then checks and repairs it, either way.
int RepairOnce(const std::string& mode, const std::string& dir) {
  std::filesystem::current_path(dir);
  const records::DatabaseLayout& layout = records::SoftwareLayout();
  {
    std::fstream data(layout.DataFileName, std::ios::in | std::ios::out | std::ios::binary);
    data.seekp(4);  // the free count
    data.write("\x01\x00\x00\x00", 4);
  }
  std::filesystem::remove(layout.NameIndex().FileName);
  const repair::DatabaseCheck check =
      repair::CheckDatabase(layout, mode == "blocks" ? 0 : repair::kWholeDataBytes);
  const repair::RepairResult result = repair::RepairDatabase(check, {});
  if (check.DataStreamed != (mode == "blocks") || !result.Failures.empty() || !result.HeaderCorrected ||
      result.IndexesRebuilt != 1) {
    std::fprintf(stderr, "check_bench: the %s repair is not as expected\n", mode.c_str());
    return 1;
  }
  return 0;
}

int WriteSet(int count, const std::string& dir) {
  std::filesystem::current_path(dir);
  const records::DatabaseLayout& layout = records::SoftwareLayout();
  safety::WriteDatabase(layout, safety::SampleSlots(layout, count, 10));
  return 0;
}

struct Run {
  double Seconds = 0;
  long PeakKiB = 0;
};

Run Measure(const char* self, const char* what, const std::string& mode, const std::string& dir) {
  std::vector<std::string> args{self, what, mode, dir};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) std::exit(1);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--check") return CheckOnce(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--repair") return RepairOnce(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--write") return WriteSet(std::atoi(argv[2]), argv[3]);
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  test_support::TempDir dir("check-bench");
  const std::string self = std::filesystem::canonical("/proc/self/exe");
  Measure(self.c_str(), "--write", std::to_string(count), dir.Path());
  std::printf("%d slots, medians of %d runs\n", count, runs);
  for (const char* what : {"--check", "--repair"}) {
    std::vector<double> seconds[2];
    std::vector<long> peaks[2];
    const char* modes[2] = {"whole", "blocks"};
    for (int run = 0; run < runs; ++run) {
      for (int m = 0; m < 2; ++m) {
        const Run r = Measure(self.c_str(), what, modes[m], dir.Path());
        seconds[m].push_back(r.Seconds);
        peaks[m].push_back(r.PeakKiB);
      }
    }
    std::printf("%s\n", what + 2);
    for (int m = 0; m < 2; ++m) {
      std::printf("  %-6s %8.3f s %10ld KiB peak\n", modes[m], Median(seconds[m]), Median(peaks[m]));
    }
    std::printf("  blocks / whole: time %.2f, peak memory %.3f\n", Median(seconds[1]) / Median(seconds[0]),
                static_cast<double>(Median(peaks[1])) / static_cast<double>(Median(peaks[0])));
  }
  return 0;
}
