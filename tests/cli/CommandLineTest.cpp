// The shared command line, read in-process: which lines run the program,
// which end it at once, and what each says.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Version.h"

namespace {

// Sets no flags, operand limit or usage exit code, so its cases also cover the defaults of
// cli::Program.
const cli::Program kPlain{.Name = "plain", .Summary = "Does one thing.\n"};
// Has one flag and room for one operand. Its usage exit code of 3 differs from the default, which
// shows that the reader takes the code from the program.
const cli::Program kChecker{.Name = "checker",
                            .Operands = "[DIR]",
                            .Summary = "Checks.\n",
                            .Flags = {{"repair", "mend what is found"}},
                            .MaxOperands = 1,
                            .UsageExit = 3};

// An empty exit means that the program should go on and run; a number means that it should end at
// once with that code.
struct Outcome {
  std::optional<int> exit;
  cli::Request request;
  std::string out;
  std::string err;
};

// String streams take the place of standard output and standard error, so the exact text can be
// compared without starting a process.
Outcome Read(const cli::Program& program, const std::vector<std::string>& args) {
  Outcome outcome;
  std::ostringstream out, err;
  outcome.exit = cli::ReadCommandLine(args, program, &outcome.request, out, err);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

TEST(CommandLine, LinesThatRunTheProgram) {
  struct Case {
    const cli::Program* program;
    std::vector<std::string> args;
    std::vector<std::string> directories;
    std::vector<std::string> flags;
    std::vector<std::string> operands;
  };
  // Directories keep the order given, so "-C a -C ../b" yields a, then ../b. Flags are recorded by
  // full name without dashes, so "--rep" yields repair. After "--", a word that starts with a dash
  // is an operand.
  const std::vector<Case> cases = {
      {&kPlain, {}, {}, {}, {}},
      {&kPlain, {"-C", "data"}, {"data"}, {}, {}},
      {&kPlain, {"-Cdata"}, {"data"}, {}, {}},
      {&kPlain, {"-C", "a", "-C", "../b"}, {"a", "../b"}, {}, {}},
      {&kPlain, {"-C", "--help"}, {"--help"}, {}, {}},  // DIR is taken as it is
      {&kChecker, {"--repair", "set"}, {}, {"repair"}, {"set"}},
      {&kChecker, {"set", "--repair", "-C", "top"}, {"top"}, {"repair"}, {"set"}},
      {&kChecker, {"--rep"}, {}, {"repair"}, {}},  // an unambiguous abbreviation
      {&kChecker, {"--", "-odd-name"}, {}, {}, {"-odd-name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Outcome outcome = Read(*c.program, c.args);
    EXPECT_EQ(outcome.exit, std::nullopt);
    EXPECT_EQ(outcome.request.Directories, c.directories);
    EXPECT_EQ(outcome.request.Flags, c.flags);
    EXPECT_EQ(outcome.request.Operands, c.operands);
    // Joined so that one comparison shows both streams to be empty.
    EXPECT_EQ(outcome.out + outcome.err, "");
  }
}

TEST(CommandLine, HelpAndVersionEndTheProgramWithZero) {
  // Compared character by character, so a change to the column widths or to the order of the
  // options in the help has to be repeated here.
  const std::string help =
      "Usage: checker [-C DIR] [--repair] [DIR]\n"
      "Checks.\n"
      "\n"
      "Options:\n"
      "  -C DIR                work in DIR, as if started there\n"
      "      --repair          mend what is found\n"
      "  -h, --help            show this help and exit\n"
      "      --version         show the version and exit\n";
  // The number comes from cli::kVersion, so a new version needs no change here; the other lines
  // are fixed text.
  const std::string version = std::string("checker (QEL) ") + cli::kVersion +
                              "\nCopyright (c) 2026 The QEL developers\n"
                              "License: MIT <https://opensource.org/licenses/MIT>\n";
  // Help and version win over other mistakes: "a b c --version" has three operands where one is
  // allowed, yet prints the version. With both options given, as in "--help --version", the help
  // is printed.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--help"}, help},
      {{"-h"}, help},
      {{"-C", ".", "-h", "x"}, help},
      {{"--he"}, help},
      {{"--version"}, version},
      {{"-C", "/nonexistent", "--help"}, help},
      {{"--bogus", "--help"}, help},  // help is given even beside a mistake
      {{"a", "b", "c", "--version"}, version},
      {{"--help", "--version"}, help},
  };
  for (const auto& [args, text] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Outcome outcome = Read(kChecker, args);
    EXPECT_EQ(outcome.exit, 0);
    EXPECT_EQ(outcome.out, text);
    EXPECT_EQ(outcome.err, "");
  }
  // The 36 characters are the usage line with its newline (22) and "Does one thing" (14). The
  // usage line shows neither flags nor operands, as kPlain has none.
  EXPECT_EQ(Read(kPlain, {"--help"}).out.substr(0, 36), "Usage: plain [-C DIR]\nDoes one thing");
}

// A stream that takes nothing: a full disk or a closed pipe.
class RefusingBuffer : public std::streambuf {
 protected:
  // Returning eof makes the stream go bad. This covers characters written singly, xsputn those
  // written as a block; a stream may use either.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(CommandLine, HelpOrVersionThatCannotBeWrittenIsAFailure) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"--version"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RefusingBuffer refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    cli::Request request;
    // 1 and not kChecker's usage code 3, so a failed write can be told from a mistake on the line.
    EXPECT_EQ(cli::ReadCommandLine(args, kChecker, &request, out, err), 1);
    // rfind with position 0 matches only at the start, so the text after this prefix is left open.
    EXPECT_EQ(err.str().rfind("checker: write error", 0), 0u) << err.str();
  }
}

TEST(CommandLine, BadLinesAreAUsageMessageOnTheErrorOutput) {
  struct Case {
    const cli::Program* program;
    std::vector<std::string> args;
    std::string first;  // the first line of the message
  };
  // "--help" after "--" is an operand, which kPlain does not take, so it is an error and not a
  // request for help. For "--bogus -y" only the first mistake is reported.
  const std::vector<Case> cases = {
      {&kPlain, {"data"}, "plain: unexpected argument 'data'"},
      {&kPlain, {"--repair"}, "plain: unrecognized option '--repair'"},
      {&kPlain, {"-x"}, "plain: invalid option -- 'x'"},
      {&kPlain, {"-C"}, "plain: option requires an argument -- 'C'"},
      {&kPlain, {"--help=yes"}, "plain: unrecognized option '--help=yes'"},
      {&kPlain, {"--", "--help"}, "plain: unexpected argument '--help'"},
      {&kChecker, {"one", "two"}, "checker: unexpected argument 'two'"},
      {&kChecker, {"--bogus", "-y"}, "checker: unrecognized option '--bogus'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Outcome outcome = Read(*c.program, c.args);
    EXPECT_EQ(outcome.exit, c.program->UsageExit);
    EXPECT_EQ(outcome.out, "");
    // Chosen by the address of the program, so a third program in the cases would need a branch of
    // its own.
    const std::string usage = c.program == &kPlain
                                  ? "Usage: plain [-C DIR]\nTry 'plain --help' for more information.\n"
                                  : "Usage: checker [-C DIR] [--repair] [DIR]\n"
                                    "Try 'checker --help' for more information.\n";
    // Equality over the whole output also rules out a second message after the first.
    EXPECT_EQ(outcome.err, c.first + "\n" + usage);
  }
}

}  // namespace
