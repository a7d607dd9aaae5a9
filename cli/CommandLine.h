// The command line every QEL program shares.
//
//   PROGRAM [-C DIR]... [PROGRAM'S OWN FLAGS] [OPERANDS]
//   PROGRAM -h | --help | --version
//
// -h (--help) and --version print to standard output and end the program
// with 0 before it does anything else: no file is opened or created, no
// lock is taken and the terminal is left alone. When standard output cannot
// take the text (a full disk), the program says so on standard error and
// ends with 1. -C DIR makes DIR the current
// directory, as if the program had been started there (several -C are taken
// in turn, each relative to the one before, as git and make do). Anything
// else the program does not accept is a usage message on standard error and
// the program's usage exit code, again before anything is touched.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The exit code of a command line a program does not understand (qelcheck,
// whose 2 already means "problems remain", keeps 3).
inline constexpr int kUsageExit = 2;

// What a program says about itself.
struct Program {
  std::string_view Name = {};      // "software_db"
  std::string_view Operands = {};  // the synopsis after the options: "" or "[DIR]"
  std::string_view Summary = {};   // what it does, a few lines ending in '\n'
  // Long flags of the program's own ("repair" for --repair), with the line
  // --help shows for each.
  std::vector<std::pair<std::string_view, std::string_view>> Flags = {};
  int MaxOperands = 0;
  int UsageExit = kUsageExit;
};

// A command line that asks the program to run.
struct Request {
  std::vector<std::string> Directories;  // -C DIR, in the order given
  std::vector<std::string> Flags;        // the program's own flags given, by name
  std::vector<std::string> Operands;

  bool Has(std::string_view flag) const;
};

// Reads `args` (the arguments after the program's name). Returns the exit
// code when the program must end at once (--help, --version: 0, text on
// `out`, or 1 when `out` failed; a bad command line: UsageExit, message on
// `err`), otherwise nullopt with the request in *request. Touches nothing.
std::optional<int> ReadCommandLine(const std::vector<std::string>& args, const Program& program,
                                   Request* request, std::ostream& out, std::ostream& err);

// Changes to each -C directory in turn. False, with "<program>: cannot enter
// DIR: <reason>" on `err`, when one cannot be entered.
bool EnterDirectories(const Request& request, const Program& program, std::ostream& err);

// For programs without flags or operands of their own: reads the command
// line, enters the -C directories, and returns the exit code when the
// program must end at once, nullopt when it is to start.
std::optional<int> StartProgram(int argc, char** argv, const Program& program);

// For a program that writes its results to standard output (qel): flushes
// it and returns `exitCode`, or 1 with "<name>: write error: <reason>" on
// standard error when some of what was written did not arrive.
int ExitAfterOutput(std::string_view name, int exitCode);

// The text --help prints.
std::string HelpText(const Program& program);
// What --version prints: "software_db (QEL) 2.12", then the copyright line
// and the licence line, each ending in '\n'. Every QEL program says it so.
std::string VersionText(std::string_view name);

}  // namespace cli
