// Runs all eight reports over N hardware and N software records (N = 10,000
// and 100,000, each in a child process of its own so that its peak memory is
// its own), with the printer a plain file "LPT1", and compares the time with
// `cat` of the two data files and the printed output. Also times the progress
// window's updates alone, to show that they do not dominate.
//
//   printout_bench [--keep-printed FILE] [N ...]
//
// --keep-printed moves the printed output of the last run to FILE (the input
// of the qel print benchmark).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "keyed/Keyed.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MemoryBackend.h"
#include "reports/Printout.h"
#include "records/DatabaseLayout.h"
#include "records/HardwareRecord.h"
#include "records/SoftwareRecord.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The printer as a plain file, the rest of the platform in memory. Each piece
// goes out in write(2) calls of its own, as the terminal backend's printer
// port sends it (no stdio buffer copying it once more on the way).
class FilePrinterBackend : public platform::MemoryBackend {
 public:
  explicit FilePrinterBackend(int fd) : fd_(fd) {}
  int PrinterWrite(std::string_view bytes) override {
    bytes_ += bytes.size();
    ++writes_;
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return 101;
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }
  long long bytes_ = 0;
  long long writes_ = 0;

 private:
  int fd_;
};

template <typename Record>
void Fill(Record& r, int i);

const char* const kDepts[] = {"FINANCE", "Sales", "LAB", "Shop"};

template <>
void Fill(records::HardwareRecord& r, int i) {
  r = {};
  r.PlantPropertyNumber.assign("PP" + std::to_string(i));
  r.AsdpNumber.assign("A" + std::to_string(i));
  r.Dept.assign(kDepts[i % 4]);
  r.Division.assign(i % 3 == 0 ? "AUDIT" : "Ops");
  r.DedicatedSystem.assign(i % 5 == 0 ? "yes" : "NO");
  r.Item.assign("Laser printer with a long description of item " + std::to_string(i));
  r.Manufacturer.assign("Acme");
  r.TotalCost.assign("1200.00");
  r.BuildingNumber.assign("B12");
  r.RoomNumber.assign("R4");
  r.Comments1.assign("Serviced yearly");
  r.RecordMark.assign("H ");
}

template <>
void Fill(records::SoftwareRecord& r, int i) {
  r = {};
  r.DeptSerNum.assign("DSN" + std::to_string(i));
  r.AsdpNumber.assign("A" + std::to_string(i));
  r.Dept.assign(kDepts[i % 4]);
  r.Division.assign(i % 3 == 0 ? "AUDIT" : "Ops");
  r.Category.assign("WORD");
  r.SoftwareTitle.assign("Writer " + std::to_string(i));
  r.VersionNumber.assign("5.1");
  r.TotalCost.assign("495.00");
  r.RecordMark.assign("S ");
  r.CategoryCode.assign(std::to_string(1 + i % 8));
}

template <typename Record>
void WriteDatabase(const records::DatabaseLayout& layout, int count) {
  keyed::DataFile data;
  keyed::MakeFile(data, layout.DataFileName, static_cast<std::int16_t>(layout.RecordSize));
  Record r;
  for (int i = 1; i <= count; ++i) {
    Fill(r, i);
    std::int32_t number = 0;
    keyed::AddRec(data, number, &r);
  }
  keyed::CloseFile(data);
  for (const records::IndexLayout& ix : layout.Indexes) {
    keyed::IndexFile index;
    keyed::MakeIndex(index, ix.FileName, ix.KeyLength, ix.Duplicates);
    keyed::CloseIndex(index);
  }
}

long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string& KeptPrinted() {
  static std::string path;
  return path;
}

int RunOnce(int count) {
  char pattern[] = "/tmp/printout_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  std::filesystem::current_path(pattern);

  platform::MemoryBackend setup;
  platform::UseBackend(&setup);
  keyed::SetReadOnly(false);
  keyed::InitKit();
  WriteDatabase<records::HardwareRecord>(records::HardwareLayout(), count);
  WriteDatabase<records::SoftwareRecord>(records::SoftwareLayout(), count);
  {
    unsigned char config[42] = {};
    config[38] = 1;
    std::FILE* f = std::fopen("QEL.CFG", "wb");
    std::fwrite(config, 1, sizeof config, f);
    std::fclose(f);
  }
  long rssBeforeRun = MaxRssKb();

  int lpt = open("LPT1", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (lpt < 0) return 1;
  FilePrinterBackend backend(lpt);
  platform::UseBackend(&backend);
  backend.PushKeys("12finance\rquit\r3audit\rquit\r456finance\rquit\r7audit\rquit\r8199");
  rusage usageBefore{};
  getrusage(RUSAGE_SELF, &usageBefore);
  auto start = Clock::now();
  int rc = 0;
  try {
    rc = reports::RunPrintout();
  } catch (const platform::Halted& h) {
    rc = h.exitCode;
  }
  close(lpt);
  double reports = Seconds(start);
  rusage usageAfter{};
  getrusage(RUSAGE_SELF, &usageAfter);
  auto cpu = [](const timeval& from, const timeval& to) {
    return double(to.tv_sec - from.tv_sec) + double(to.tv_usec - from.tv_usec) / 1e6;
  };
  double reportsUser = cpu(usageBefore.ru_utime, usageAfter.ru_utime);
  double reportsSystem = cpu(usageBefore.ru_stime, usageAfter.ru_stime);

  // The same input and output moved by cat: each data file read once per
  // report over it (four each) and the printed bytes written to a file.
  start = Clock::now();
  int catRc = std::system(
      "cat qel.DAT qel.DAT qel.DAT qel.DAT qelS.DAT qelS.DAT qelS.DAT qelS.DAT > /dev/null"
      " && cat LPT1 > LPT1.copy");
  double cat = Seconds(start);
  // The printed bytes' digest, to compare runs of different builds.
  std::fflush(stdout);
  std::system("printf '  LPT1 ' && sha256sum LPT1");

  // The progress window alone: one update per slot of the eight passes.
  platform::MemoryBackend screenOnly;
  platform::UseBackend(&screenOnly);
  platform::SetWindow(17, 9, 66, 15);
  start = Clock::now();
  for (int pass = 0; pass < 8; ++pass) {
    for (int slot = 1; slot <= count; ++slot) {
      platform::GoTo(31, 6);
      platform::WriteNumber(slot);
    }
  }
  double progress = Seconds(start);

  std::uintmax_t dataBytes = std::filesystem::file_size("qel.DAT") +
                             std::filesystem::file_size("qelS.DAT");
  std::printf(
      "records %d+%d: exit %d, printed %.1f MB in %lld writes; data %.1f MB\n"
      "  eight reports %.3f s; cat of the data read and the output written %.3f s (rc %d); ratio %.1f\n"
      "  the reports' processor time: user %.3f s, system %.3f s\n"
      "  progress updates alone %.3f s (%.1f%% of the reports)\n"
      "  peak RSS before the run %ld kB, after it %ld kB\n",
      count, count, rc, backend.bytes_ / 1e6, backend.writes_, dataBytes / 1e6, reports, cat,
      catRc, reports / cat, reportsUser, reportsSystem, progress, 100.0 * progress / reports, rssBeforeRun, MaxRssKb());
  std::fflush(stdout);
  if (!KeptPrinted().empty()) std::filesystem::copy_file("LPT1", KeptPrinted(), std::filesystem::copy_options::overwrite_existing);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(pattern);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--keep-printed" && i + 1 < argc) {
      KeptPrinted() = std::filesystem::absolute(argv[++i]);
    } else {
      counts.push_back(std::atoi(argv[i]));
    }
  }
  if (counts.empty()) counts = {10000, 100000};
  for (int count : counts) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) _exit(RunOnce(count));
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    std::printf("  peak RSS of the whole run %ld kB\n\n", usage.ru_maxrss);
  }
  return 0;
}
