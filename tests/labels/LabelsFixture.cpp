/*
 * Builds databases with predictable contents, runs the qel binary on them and turns the PDFs it
 * writes back into data that tests can compare. Records go from a list of codes through the real
 * field layouts into a fresh directory, which is then the working directory of the run. Reading
 * back goes through Shell and Lines: one path renders the pages to images and decodes their
 * symbols, the other parses the word boxes that pdftotext prints. The outside tools' exit statuses
 * are not looked at, so a tool that fails shows up as missing pages, symbols or words.
 */
#include "tests/labels/LabelsFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "tests/entry/E2eSupport.h"
#include "tests/safety/Fixture.h"
#include "tests/support/TempDir.h"

namespace labels_test {
namespace {

// Returns a reference into the layout, so the layout has to outlive it. An unknown name throws,
// which makes a renamed field fail the test at once.
const records::Field& FieldNamed(const records::DatabaseLayout& db, std::string_view name) {
  for (const records::Field& field : db.Fields) {
    if (field.Name == name) return field;
  }
  throw std::logic_error("no field " + std::string(name));
}

// Every value but the code follows from the position in the list, and tests count on that.
// Position 3 gives DEPT-B, ASDP-3 and NORTH, with version 3.3 in software or model QX-3 in
// hardware. Numbering starts at 0 for each database.
safety::Slots Records(const records::DatabaseLayout& db, const std::vector<std::string>& codes) {
  safety::Slots slots;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::string dept = i % 2 == 0 ? "DEPT-A" : "DEPT-B";
    safety::Bytes record = safety::MakeRecord(db, codes[i], dept, "ASDP-" + std::to_string(i));
    records::SetFieldText(record.data(), FieldNamed(db, "DIVISION"), i % 3 == 0 ? "NORTH" : "SOUTH");
    records::SetFieldText(record.data(), FieldNamed(db, "MANUFACTURER"), "TANSY SYSTEMS");
    // The layouts are told apart by address, so the caller must pass the very object that
    // SoftwareLayout() returns; a copy would be filled as hardware.
    if (&db == &records::SoftwareLayout()) {
      records::SetFieldText(record.data(), FieldNamed(db, "SOFTWARE TITLE"), "BRIARNOTE");
      records::SetFieldText(record.data(), FieldNamed(db, "VERSION NUMBER"), "3." + std::to_string(i));
    } else {
      records::SetFieldText(record.data(), FieldNamed(db, "MODEL"), "QX-" + std::to_string(i));
      records::SetFieldText(record.data(), FieldNamed(db, "ITEM"), "DESKTOP COMPUTER");
    }
    slots.push_back(record);
  }
  return slots;
}

// The text of pdftotext's XHTML as it was.
std::string Unescaped(std::string text) {
  // The ampersand comes last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand
  // first would turn it into "<".
  for (const auto& [entity, character] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
    // Stepping past the replacement keeps a decoded "&" from starting a new match, so "&amp;amp;"
    // ends as "&amp;".
    for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos; at += character.size()) {
      text.replace(at, entity.size(), character);
    }
  }
  return text;
}

}  // namespace

// WriteDatabase is given no path, so both calls run inside InDirectory. An empty list still writes
// its database, with no records.
std::string MakeDataSet(const std::vector<std::string>& softwareCodes, const std::vector<std::string>& hardwareCodes) {
  const std::string dir = entry_test::MakeDataSetDirectory(kSite, 1);
  entry_test::InDirectory(dir, [&] {
    safety::WriteDatabase(records::SoftwareLayout(), Records(records::SoftwareLayout(), softwareCodes));
    safety::WriteDatabase(records::HardwareLayout(), Records(records::HardwareLayout(), hardwareCodes));
  });
  return dir;
}

e2e::RunResult Labels(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {QEL_PATH, "labels"});
  return e2e::RunWithoutTerminal(args, dir);
}

std::string Shell(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// A line end closes a line and does not open another: "a\n" gives one line, "a\n\nb" gives three
// with an empty one between, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::vector<std::string>> SymbolsOnPages(const std::string& pdf) {
  const std::string dir = test_support::MakeTempDirectory("labels");
  Shell("pdftoppm -r 300 -gray " + e2e::ShellQuote(pdf) + " " + e2e::ShellQuote(dir + "/page"));
  std::vector<std::string> images;
  // Directory iteration has no set order, hence the sort that follows, which makes the index in
  // the result the page number.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) images.push_back(entry.path().string());
  std::sort(images.begin(), images.end());  // page-01 .. page-12: the numbers have one width
  std::vector<std::vector<std::string>> pages;
  for (const std::string& image : images) {
    // A page without a readable symbol still adds an empty list, so later pages keep their places
    // and the count stays that of the pages.
    std::vector<std::string> symbols = Lines(Shell("zbarimg -q --nodbus " + e2e::ShellQuote(image)));
    std::sort(symbols.begin(), symbols.end());
    pages.push_back(symbols);
  }
  std::filesystem::remove_all(dir);
  return pages;
}

// Relies on each page element coming before its words: a word belongs to the last page seen, so
// those after the first page element get Page 0.
PdfText ReadPdfText(const std::string& pdf) {
  PdfText text;
  static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
  // The text group can stop at the first "<" because one within a word arrives as "&lt;" and is
  // decoded only after the match.
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (const std::string& line : Lines(Shell("pdftotext -bbox " + e2e::ShellQuote(pdf) + " -"))) {
    std::smatch match;
    if (std::regex_search(line, match, page)) {
      text.Pages.push_back({std::stod(match[1]), std::stod(match[2])});
    } else if (std::regex_search(line, match, word)) {
      text.Words.push_back({static_cast<int>(text.Pages.size()) - 1, std::stod(match[1]), std::stod(match[2]),
                            std::stod(match[3]), std::stod(match[4]), Unescaped(match[5])});
    }
  }
  return text;
}

}  // namespace labels_test
