// qel init: writes the site's QEL.CFG.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>
#include <optional>

#include "qel/Commands.h"
#include "platform/Cp437Text.h"
#include "tools/SiteConfig.h"

namespace qel {

namespace {

// Gathers a site name and a printer type, from options or by asking, and writes them as the
// configuration record. An option always wins over a question, and questions are asked only when
// standard input is a terminal. The file is written as the last step, after both values have been
// accepted, so giving up on a prompt leaves an existing file as it was. Optional members tell an
// option that was not given from one given as empty or 0.
struct InitOptions {
  std::optional<std::string> Site;
  std::optional<int> Printer;
  bool Force = false;
};

// Asks on the terminal; false at the end of input.
bool Ask(const std::string& question, std::string& answer) {
  // Flushed so that the question is visible before the program waits for the answer.
  std::cout << question << std::flush;
  return static_cast<bool>(std::getline(std::cin, answer));
}

// What a prompt gets before it gives up: a typing mistake is asked again,
// so that what was typed before is not lost.
constexpr int kTries = 3;

// The printer type `answer` names; false with the reason.
bool PrinterTypeOf(const std::string& answer, int& printer, std::string& reason) {
  // stoi throws for text without a leading number and for one too large for an int; both end as
  // the refusal below. It also stops quietly at the first other character, so the length is
  // compared: for 3x it yields 3 but has used 1 of 2 characters. On false, printer may hold the
  // rejected number.
  try {
    std::size_t used = 0;
    printer = std::stoi(answer, &used);
    if (used == answer.size() && printer >= 0 && printer <= 32767) return true;
  } catch (const std::exception&) {
  }
  reason = answer + " is not a number from 0 to 32767";
  return false;
}

// Asks for the site name until one is typed that the record can hold.
bool AskSiteName(records::ConfigRecord& config) {
  // An empty or refused answer uses up one of the tries, while the end of input stops asking at
  // once.
  std::string site, reason;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (!Ask("Site name (at most 37 characters): ", site)) break;
    if (site.empty()) {
      std::cout << "The site name is needed.\n";
    } else if (tools::SiteNameToRecord(site, config.SiteName, reason)) {
      return true;
    } else {
      std::cout << "Refused: " << reason << "\n";
    }
  }
  std::cerr << "qel init: no site name given; nothing was written\n";
  return false;
}

// Asks for the printer type; Enter takes the default, 1 (Epson).
bool AskPrinterType(int& printer) {
  // Unlike the site name, an empty answer is accepted here, as the default.
  std::string answer, reason;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (!Ask("Printer type (1 Epson, 2, 3 Epson with master select, 4 HP PCL, 0 none) [1]: ", answer)) break;
    if (answer.empty()) {
      printer = 1;
      return true;
    }
    if (PrinterTypeOf(answer, printer, reason)) return true;
    std::cout << "Refused: " << reason << "\n";
  }
  std::cerr << "qel init: no printer type given; nothing was written\n";
  return false;
}

int RunInit(const InitOptions& options) {
  const std::string name = tools::ConfigFileName();
  if (records::ConfigFilePresent() && !options.Force) {
    std::cerr << "qel init: " << name << " is already there; it is kept (--force replaces it)\n";
    return kRefused;
  }
  // Without a terminal a missing value ends with a usage error instead of waiting on input that
  // may never come.
  const bool terminal = isatty(STDIN_FILENO) != 0;
  records::ConfigRecord config;
  std::string reason;
  if (options.Site) {
    if (!tools::SiteNameToRecord(*options.Site, config.SiteName, reason)) {
      std::cerr << "qel init: site name refused: " << reason << "\n";
      return kRefused;
    }
  } else if (!terminal) {
    std::cerr << "qel init: the site name is needed (--site NAME)\n";
    return kUsage;
  } else if (!AskSiteName(config)) {
    return kRefused;
  }
  int printer = 0;
  if (options.Printer) {
    printer = *options.Printer;
  } else if (!terminal) {
    std::cerr << "qel init: the printer type is needed (--printer N)\n";
    return kUsage;
  } else if (!AskPrinterType(printer)) {
    return kRefused;
  }
  // Loses nothing: both the option's range check and PrinterTypeOf hold the number to 0 to 32767,
  // which fits 16 bits.
  config.PrinterType = static_cast<std::int16_t>(printer);
  if (const int error = tools::WriteConfigFile(name, config); error != 0) {
    std::cerr << "qel init: cannot write " << name << " (error " << error << ")\n";
    return kRefused;
  }
  // The name is converted back from the record, so the user sees what was stored and not what was
  // typed.
  std::cout << "Wrote " << name << ": site \"" << platform::Cp437ToUtf8(config.SiteName) << "\", printer type "
            << printer << " (" << tools::PrinterTypeMeaning(config.PrinterType) << ")\n";
  return kDone;
}

}  // namespace

// The range check rejects a bad --printer during parsing, so RunInit takes the number as it
// stands.
Runner SetupInit(CLI::App& app) {
  auto options = std::make_shared<InitOptions>();
  app.add_option("--site", options->Site, "The site's name, at most 37 characters (shown in the forms' title)")
      ->option_text("NAME");
  app.add_option("--printer", options->Printer, "The printer type: 1 Epson, 2, 3 Epson with master select, "
                                                "4 HP PCL, 6 condensed in the hardware listing, 0 none")
      ->option_text("N")
      ->check(CLI::Range(0, 32767));
  app.add_flag("--force", options->Force, "Replace an existing QEL.CFG");
  return [options] { return RunInit(*options); };
}

}  // namespace qel
