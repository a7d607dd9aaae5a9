// qel config: shows the site's QEL.CFG in words.
#include <CLI/CLI.hpp>
#include <iostream>

#include "platform/Files.h"
#include "qel/Commands.h"
#include "platform/Cp437Text.h"
#include "tools/SiteConfig.h"

namespace qel {

// Reads the configuration record and prints the site name and printer type, changing nothing. A
// missing file ends with kNothing, and one that is unreadable or too short with kRefused, so a
// script can tell the two apart by the exit code.
Runner SetupConfig(CLI::App&) {
  return [] {
    if (!records::ConfigFilePresent()) {
      std::cout << "No QEL.CFG here: the programs will not start (qel init writes one)\n";
      return kNothing;
    }
    records::ConfigRecord config;
    if (records::ReadConfigRecord(config) != platform::dos::kOk) {
      std::cerr << "qel config: " << tools::ConfigFileName() << " cannot be read or is shorter than "
                << records::kConfigRecordSize << " bytes: the programs will stop with an input/output error\n";
      return kRefused;
    }
    // The record holds the name in code page 437, so it is converted before it reaches the output.
    std::cout << "Site: " << platform::Cp437ToUtf8(config.SiteName) << "\n"
              << "Printer type: " << config.PrinterType << " (" << tools::PrinterTypeMeaning(config.PrinterType)
              << ")\n";
    return kDone;
  };
}

}  // namespace qel
