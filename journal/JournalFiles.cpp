/*
 * Works out the names of the files that go with a data file, and gathers what an entry says about
 * its writer: user, machine, program, process and time. The program name is held once for the
 * whole process.
 */
#include "journal/JournalFiles.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/Files.h"

namespace journal {

namespace {

// Puts the extension in place of what follows the last dot, or at the end when there is none:
// qelS.DAT and qelS both give qelS.JNL.
std::string Beside(const records::DatabaseLayout& layout, const char* extension) {
  const std::string& data = layout.DataFileName;
  const std::size_t dot = data.rfind('.');
  return (dot == std::string::npos ? data : data.substr(0, dot)) + extension;
}

std::string& ProgramName() {
  static std::string name = program_invocation_short_name;
  return name;
}

}  // namespace

std::string JournalName(const records::DatabaseLayout& layout) { return Beside(layout, ".JNL"); }
std::string KeptName(const records::DatabaseLayout& layout) { return Beside(layout, ".JNO"); }
std::string IndexName(const records::DatabaseLayout& layout) { return Beside(layout, ".JNX"); }

bool JournalOn(const records::DatabaseLayout& layout) {
  std::string actual;
  return platform::Files().Resolve(JournalName(layout), &actual) == 0;
}

void SetProgramName(const std::string& name) { ProgramName() = name; }

Writer CurrentWriter() {
  Writer writer;
  // The effective user counts; without a password entry the USER variable is taken, then the bare
  // number.
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr) {
    writer.User = entry->pw_name;
  } else if (const char* user = std::getenv("USER"); user != nullptr) {
    writer.User = user;
  } else {
    writer.User = std::to_string(::geteuid());
  }
  char host[256] = {};
  // One byte is held back because a name cut short may come without its terminating zero.
  if (::gethostname(host, sizeof host - 1) == 0) writer.Host = host;
  writer.Program = ProgramName();
  writer.Pid = static_cast<long>(::getpid());
  return writer;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace journal
