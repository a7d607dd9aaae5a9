// safety_writer LAYOUT SEED OPERATIONS PREFIX: the workload writer as a
// program of its own, for tests that kill it. Progress lines go to standard
// output, each with one write, so that a kill never cuts one in half.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/MemoryBackend.h"
#include "records/DatabaseLayout.h"
#include "tests/safety/Workload.h"

int main(int argc, char** argv) {
  if (argc != 5) return 64;
  safety::WorkloadOptions options;
  options.Layout = std::string(argv[1]) == "hardware" ? &records::HardwareLayout()
                                                      : &records::SoftwareLayout();
  options.Seed = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  options.Operations = std::atoi(argv[3]);
  options.CodePrefix = argv[4];
  // A fatal report of the kit draws on this screen and ends through Halt.
  platform::MemoryBackend backend;
  platform::UseBackend(&backend);
  try {
    return safety::RunWorkload(options, [](const std::string& line) {
      std::string out = line + "\n";
      if (write(1, out.data(), out.size()) < 0) _exit(70);
    });
  } catch (...) {
    return 3;
  }
}
