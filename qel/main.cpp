// qel: the companion command of the inventory programs. It works on the
// data set in the current directory, or in the one given with -C DIR.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "journal/JournalFiles.h"
#include "keyed/FatalReport.h"
#include "keyed/Keyed.h"
#include "platform/TerminationCleanup.h"
#include "repair/LeftBehind.h"
#include "repair/WriterLock.h"
#include "qel/Subcommand.h"
#include "qel/UsageErrors.h"

namespace {

// A keyed-file error the kit cannot go on from (a damaged file): the kit
// has written back the other files and KEYFILE.ERR; qel says so and stops.
void ReportKeyedFileError(int code, const std::string& text, bool errorFileWritten) {
  std::cerr << "qel: keyed file error " << code << text
            << (errorFileWritten ? " (KEYFILE.ERR describes it)" : "")
            << "; nothing more was done (qel check says what is damaged)\n";
  std::cerr.flush();
  if (!qel::FileToRemoveOnFatalError().empty()) std::remove(qel::FileToRemoveOnFatalError().c_str());
  std::_Exit(qel::kRefused);
}

constexpr const char* kFooter =
    "Exit codes: 0 done, 1 nothing to do or nothing found, 2 refused or bad input, 3 usage.";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"qel: set up a site, get records in and out, search, undelete, back up and restore "
               "the inventory's data set",
               "qel"};
  app.footer(kFooter);
  std::string version = cli::VersionText("qel");
  version.pop_back();  // CLI11 ends the text with a line end of its own
  app.set_version_flag("--version", version);
  std::string directory;
  app.add_option("-C", directory, "Work on the data set in DIR instead of the current directory")
      ->option_text("DIR");
  app.require_subcommand(1);

  std::vector<std::pair<CLI::App*, qel::Runner>> commands;
  for (const qel::Subcommand& entry : qel::Subcommands()) {
    CLI::App* sub = app.add_subcommand(entry.Name, entry.Summary);
    sub->footer(kFooter);
    commands.emplace_back(sub, entry.Setup(*sub));
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e) == 0 ? cli::ExitAfterOutput("qel", qel::kDone) : qel::kUsage;
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e) == 0 ? cli::ExitAfterOutput("qel", qel::kDone) : qel::kUsage;
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e) == 0 ? cli::ExitAfterOutput("qel", qel::kDone) : qel::kUsage;
  } catch (const CLI::ParseError& e) {
    std::vector<std::string> names;
    for (const qel::Subcommand& entry : qel::Subcommands()) names.emplace_back(entry.Name);
    std::string message = qel::UnknownWordMessage(std::vector<std::string>(argv + 1, argv + argc), names);
    if (message.empty()) {
      std::string subcommand;
      for (auto& [sub, run] : commands) {
        if (sub->parsed()) subcommand = sub->get_name();
      }
      message = qel::UsageMessage(subcommand, e.what());
    }
    std::cerr << message;
    return qel::kUsage;
  }
  if (char* start = getcwd(nullptr, 0)) {
    qel::SetStartDirectory(start);
    std::free(start);
  }
  if (!directory.empty() && chdir(directory.c_str()) != 0) {
    std::cerr << "qel: cannot enter " << directory << ": " << std::strerror(errno) << "\n";
    return qel::kUsage;
  }
  platform::termination::InstallCleanupHandlers();
  // What a killed qel left: its scratch directories here or in $TMPDIR
  // (where they go when this directory cannot be written), its .part files.
  std::vector<std::string> leftBehind = repair::RemoveLeftBehind();
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
    for (const std::string& name : repair::RemoveLeftBehind(tmp)) leftBehind.push_back(std::string(tmp) + "/" + name);
  } else {
    for (const std::string& name : repair::RemoveLeftBehind("/tmp")) leftBehind.push_back("/tmp/" + name);
  }
  if (!leftBehind.empty()) std::cerr << "qel: " << repair::DescribeLeftBehind(leftBehind) << "\n";
  keyed::InitKit({.Present = ReportKeyedFileError});
  // Export, search and backup go through whole files: memory stays flat.
  keyed::FixPageStack();
  for (auto& [sub, run] : commands) {
    if (!sub->parsed()) continue;
    repair::NameLockHolder("qel " + sub->get_name());
    // The journal's entries say which subcommand made a change.
    journal::SetProgramName("qel " + sub->get_name());
    try {
      return cli::ExitAfterOutput("qel", run());
    } catch (const std::bad_alloc&) {
      // Unwound: what the command held is free again, enough for the line.
      std::cerr << "qel: not enough memory; nothing more was done\n";
      if (!qel::FileToRemoveOnFatalError().empty()) std::remove(qel::FileToRemoveOnFatalError().c_str());
      return qel::kRefused;
    }
  }
  return qel::kUsage;
}
