#include "cli/CommandLine.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/Version.h"

namespace cli {

namespace {

// These values lie above any character code, so they cannot be mistaken for the 'C', ':' or '?'
// that getopt_long also returns. Flag i of a program gets kFirstFlag + i and is recognised by >=,
// so kFirstFlag must stay the highest of the three.
constexpr int kHelpOption = 1000;
constexpr int kVersionOption = 1001;
constexpr int kFirstFlag = 1100;
constexpr int kOptionColumn = 24;  // where the descriptions of --help start

// For qelcheck this gives "Usage: qelcheck [-C DIR] [--repair] [DIR]".
std::string UsageLine(const Program& program) {
  std::string line = "Usage: " + std::string(program.Name) + " [-C DIR]";
  for (const auto& flag : program.Flags) line += " [--" + std::string(flag.first) + "]";
  if (!program.Operands.empty()) line += " " + std::string(program.Operands);
  return line + "\n";
}

// "      --repair" has 14 characters and is padded to 24. An option longer than 22 pushes its
// description to the right, so that two blanks still separate them.
std::string OptionLine(const std::string& option, std::string_view text) {
  std::string line = option;
  line.resize(std::max<std::size_t>(kOptionColumn, option.size() + 2), ' ');
  return line + std::string(text) + "\n";
}

std::string WriteErrorLine(std::string_view name, int cause) {
  return std::string(name) + ": write error" + (cause != 0 ? std::string(": ") + std::strerror(cause) : "") +
         "\n";
}

// Writes `text` to `out` and flushes it. 0, or 1 with "<program>: write
// error: <reason>" on `err` when it could not all be written (a full disk, a
// closed pipe): a help or a version that did not arrive is no success.
int WriteAll(const Program& program, const std::string& text, std::ostream& out, std::ostream& err) {
  errno = 0;
  out << text << std::flush;
  if (out) return 0;
  err << WriteErrorLine(program.Name, errno);
  return 1;
}

int BadCommandLine(const Program& program, const std::string& what, std::ostream& err) {
  err << program.Name << ": " << what << "\n"
      << UsageLine(program) << "Try '" << program.Name << " --help' for more information.\n";
  return program.UsageExit;
}

}  // namespace

// Names are given without dashes. A flag typed twice is stored twice, which makes no difference
// here.
bool Request::Has(std::string_view flag) const {
  return std::find(Flags.begin(), Flags.end(), flag) != Flags.end();
}

std::string HelpText(const Program& program) {
  std::string text = UsageLine(program) + std::string(program.Summary) + "\nOptions:\n";
  text += OptionLine("  -C DIR", "work in DIR, as if started there");
  for (const auto& flag : program.Flags) {
    text += OptionLine("      --" + std::string(flag.first), flag.second);
  }
  text += OptionLine("  -h, --help", "show this help and exit");
  text += OptionLine("      --version", "show the version and exit");
  return text;
}

std::string VersionText(std::string_view name) {
  return std::string(name) + " (QEL) " + kVersion + "\n" + kCopyright + "\n" + kLicence + "\n";
}

std::optional<int> ReadCommandLine(const std::vector<std::string>& args, const Program& program,
                                   Request* request, std::ostream& out, std::ostream& err) {
  // getopt_long reorders a writable argv (operands go last) and keeps its
  // place in globals: give it a copy and start it afresh (optind 0) on every
  // call. Read the operands from argv, as reordered.
  std::vector<std::string> copies;
  copies.reserve(args.size() + 1);
  copies.emplace_back(program.Name);
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<option> options = {{"help", no_argument, nullptr, kHelpOption},
                                 {"version", no_argument, nullptr, kVersionOption}};
  std::vector<std::string> flagNames;
  for (const auto& flag : program.Flags) flagNames.emplace_back(flag.first);
  for (std::size_t i = 0; i < flagNames.size(); ++i) {
    options.push_back({flagNames[i].c_str(), no_argument, nullptr, kFirstFlag + static_cast<int>(i)});
  }
  options.push_back({nullptr, 0, nullptr, 0});

  Request read;
  bool help = false;
  bool version = false;
  std::string error;
  optind = 0;
  opterr = 0;
  const int argc = static_cast<int>(copies.size());
  for (int c; (c = getopt_long(argc, argv.data(), ":C:h", options.data(), nullptr)) != -1;) {
    if (c == 'C') {
      read.Directories.emplace_back(optarg);
    } else if (c == kHelpOption || c == 'h') {
      help = true;
    } else if (c == kVersionOption) {
      version = true;
    } else if (c >= kFirstFlag) {
      read.Flags.push_back(flagNames[static_cast<std::size_t>(c - kFirstFlag)]);
    } else if (!error.empty()) {
      // Only the first fault is reported.
    } else if (c == ':') {
      error = "option requires an argument -- 'C'";
    } else if (optopt > 0 && optopt < 128) {
      error = std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
    } else {
      error = std::string("unrecognized option '") + argv[static_cast<std::size_t>(optind - 1)] + "'";
    }
  }
  if (error.empty()) {
    for (int i = optind; i < argc; ++i) read.Operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    if (read.Operands.size() > static_cast<std::size_t>(program.MaxOperands)) {
      error = "unexpected argument '" + read.Operands[static_cast<std::size_t>(program.MaxOperands)] + "'";
    }
  }
  // --help and --version win over everything else on the line, a bad
  // argument included: a user who asks for help gets it.
  if (help) return WriteAll(program, HelpText(program), out, err);
  if (version) return WriteAll(program, VersionText(program.Name), out, err);
  if (!error.empty()) return BadCommandLine(program, error, err);
  *request = std::move(read);
  return std::nullopt;
}

// Stops at the first failure and does not go back, so the process stays in the last directory it
// could enter.
bool EnterDirectories(const Request& request, const Program& program, std::ostream& err) {
  for (const std::string& dir : request.Directories) {
    if (chdir(dir.c_str()) != 0) {
      err << program.Name << ": cannot enter " << dir << ": " << std::strerror(errno) << "\n";
      return false;
    }
  }
  return true;
}

int ExitAfterOutput(std::string_view name, int exitCode) {
  // errno is left as it is: when a write failed earlier, it still names why.
  std::cout.flush();
  if (std::fflush(stdout) == 0 && std::cout && !std::ferror(stdout)) return exitCode;
  const int cause = errno;
  std::cerr << WriteErrorLine(name, cause) << std::flush;
  return 1;
}

std::optional<int> StartProgram(int argc, char** argv, const Program& program) {
  Request request;
  // With argc 0 the min keeps the range empty instead of starting it past its end.
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (auto exit = ReadCommandLine(args, program, &request, std::cout, std::cerr)) return exit;
  if (!EnterDirectories(request, program, std::cerr)) return program.UsageExit;
  return std::nullopt;
}

}  // namespace cli
