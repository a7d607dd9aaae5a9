// qel config: shows the site's QEL.CFG in words.
#include <CLI/CLI.hpp>
#include <iostream>

#include "platform/Files.h"
#include "qel/Commands.h"
#include "qel/Cp437Text.h"
#include "qel/SiteConfig.h"

namespace qel {

Runner SetupConfig(CLI::App&) {
  return [] {
    // Asked first so that a missing file gives kNothing, while one that is there but unreadable or
    // too short gives kRefused.
    if (!toolkit::ConfigFilePresent()) {
      std::cout << "No QEL.CFG here: the programs will not start (qel init writes one)\n";
      return kNothing;
    }
    toolkit::ConfigRecord config;
    if (toolkit::ReadConfigRecord(config) != platform::dos::kOk) {
      std::cerr << "qel config: " << ConfigFileName() << " cannot be read or is shorter than "
                << toolkit::kConfigRecordSize << " bytes: the programs will stop with an input/output error\n";
      return kRefused;
    }
    // The record holds the site name as code page 437 bytes, so it is converted before it goes to
    // the output.
    std::cout << "Site: " << Cp437ToUtf8(config.SiteName) << "\n"
              << "Printer type: " << config.PrinterType << " (" << PrinterTypeMeaning(config.PrinterType)
              << ")\n";
    return kDone;
  };
}

}  // namespace qel
