/*
 * Turns a fatal error into lines of text, stores them in KEYFILE.ERR, passes the code and a short
 * text to the program's presenter, and halts. ShowFatalReport drives the rest: ReportLines builds
 * the lines, WriteErrorFile stores them, and its result becomes the presenter's last argument.
 * File and presenter both take their wording from ShownText, so they agree for a given variant.
 */
#include "keyed/FatalReport.h"

#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/FileReplace.h"

namespace keyed {
namespace {

struct CodeText {
  int code;
  const char* text;
};

// Searched from the top for an exact code, so the order is free, but a repeated code would hide
// its later entry. kDamagedFile (1010) has no entry: in the full variant its line reads just
// "Error 1010".
constexpr CodeText kTexts[] = {
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {1000, "Record size is greater than MaxDataRecSize"},
    {1001, "Record size is too small"},
    {1002, "Key length is greater than MaxKeyLen"},
    {1003, "Data File created with different record size"},
    {1004, "Index File created with different key or page size"},
    {1005, "Not enough memory for page stack"},
};

constexpr const char* kReducedText = "Rebuild with error texts enabled for debugging info.";

// The separator comes with the text, so an unknown code leaves no dangling colon: in the full
// variant 2 gives ": File not found" and 1010 gives an empty string.
std::string ShownText(int code, ReportVariant variant) {
  if (variant == ReportVariant::kReduced) return std::string(": ") + kReducedText;
  const std::string text = ErrorText(code);
  return text.empty() ? text : ": " + text;
}

std::vector<std::string> ReportLines(const detail::FatalError& error, ReportVariant variant) {
  const platform::DateTime now = platform::Now();
  std::vector<std::string> lines;
  // Numbers are not padded: three seconds past 9:05 is written 9:5:3. The month precedes the day.
  lines.push_back("Keyed File Fatal Error generated at  " + std::to_string(now.hour) + ":" +
                  std::to_string(now.minute) + ":" + std::to_string(now.second) + " " +
                  std::to_string(now.month) + "/" + std::to_string(now.day) + "/" +
                  std::to_string(now.year));
  lines.emplace_back();
  lines.push_back("Error " + std::to_string(error.Code) + ShownText(error.Code, variant));
  lines.emplace_back();
  // The name alone decides: with one, record 0 is printed too.
  if (!error.FileName.empty()) {
    lines.push_back("File: " + error.FileName);
    lines.push_back("Record: " + std::to_string(error.Record));
  }
  if (variant == ReportVariant::kReduced) return lines;
  lines.emplace_back();
  lines.push_back("Error occured in procedure/function " + error.InnerOperation);
  // At depths 1 and 2 just the innermost operation is named; from 3 on the one the program called
  // is added.
  if (error.NestingDepth >= 3) {
    lines.push_back("As a result from a call to " + error.CalledOperation);
  }
  return lines;
}

// True when KEYFILE.ERR was written whole. Written beside and renamed into
// place: a link planted under the name is replaced, never written through,
// and a disk too full for the report leaves no empty KEYFILE.ERR behind.
// Not committed: the report often concerns a disk that refuses to.
bool WriteErrorFile(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return platform::ReplaceFile("KEYFILE.ERR", platform::LinkRule::kReplaceLink, bytes.data(),
                               bytes.size(), platform::FileReplacement::kUnsynced) == 0;
}

}  // namespace

std::string ErrorText(int code) {
  for (const CodeText& entry : kTexts) {
    if (entry.code == code) return entry.text;
  }
  return "";
}

void detail::ShowFatalReport(const FatalError& error, const FatalReporting& reporting) {
  // The file comes before the presenter, which is told the outcome; a presenter that throws skips
  // the halt but not the file.
  const bool written = WriteErrorFile(ReportLines(error, reporting.Variant));
  if (reporting.Present != nullptr) reporting.Present(error.Code, ShownText(error.Code, reporting.Variant), written);
  platform::Halt(0);
}

}  // namespace keyed
