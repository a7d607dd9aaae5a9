// The subcommands of qel: one table, one source file per subcommand. Each
// entry adds its options to the subcommand's CLI11 app and returns what
// runs it once the command line has been parsed (and the directory of -C
// entered).
#pragma once

#include <functional>
#include <memory>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/Version.h"

namespace CLI {
class App;
}

namespace qel {

// Exit codes of every subcommand.
constexpr int kDone = 0;
constexpr int kNothing = 1;   // nothing to do, or nothing found
constexpr int kRefused = 2;   // refused, or bad input
constexpr int kUsage = 3;     // the command line is wrong

// Runs a parsed subcommand; returns its exit code.
using Runner = std::function<int()>;

struct Subcommand {
  const char* Name;
  const char* Summary;
  Runner (*Setup)(CLI::App& app);
};

// Every subcommand, in the order `qel --help` lists them.
const std::vector<Subcommand>& Subcommands();

// A path the user typed, made absolute from the directory qel was started
// in (commands run in the directory of -C).
std::string UserPath(const std::string& path);
void SetStartDirectory(const std::string& directory);

// ": No such file or directory" for the errno of a failed file stream
// (which sets it when the system refused), "" when errno is 0.
std::string ErrnoReason();

// A file being written that a keyed-file error ending qel must not leave
// behind ("" for none).
void RemoveOnFatalError(const std::string& path);
const std::string& FileToRemoveOnFatalError();

// The version the programs show (the project's, as every program has it).
constexpr const char* kVersion = cli::kVersion;

}  // namespace qel
