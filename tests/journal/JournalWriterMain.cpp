// journal_writer KIND SEED CHANGES PREFIX: the journaled workload in the
// current directory, its progress on standard output (for the kill test).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/journal/JournalWorkload.h"

int main(int argc, char** argv) {
  if (argc != 5) return 3;
  const records::DatabaseLayout& layout =
      std::string(argv[1]) == "software" ? records::SoftwareLayout() : records::HardwareLayout();
  return journal_test::RunJournalWorkload(layout, static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)),
                                          std::atoi(argv[3]), argv[4], [](const std::string& line) {
                                            std::printf("%s\n", line.c_str());
                                            std::fflush(stdout);
                                          });
}
