// qel print over real reports (printout run in-process over the sample data
// sets, the bytes LPT1 receives): the PDF read back with poppler's tools
// (pages and paper size, the text page by page, a page that is not blank),
// the text form, and bad input that is shown or skipped, never a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/printout/PrintoutFixture.h"
#include "tests/printout/SampleData.h"
#include "tests/qel/QelRun.h"
#include "tests/support/WholeFiles.h"

namespace printout_test {
namespace {

// Standard output of a shell command.
std::string Shell(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == at) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// A page's text as lines without trailing blanks, without the empty lines at
// its foot, and without the indentation all its lines share (pdftotext
// measures columns from the leftmost glyph of the page).
std::string Normalized(const std::string& page) {
  std::vector<std::string> lines = Split(page, '\n');
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::size_t indent = std::string::npos;
  for (const std::string& line : lines) {
    if (!line.empty()) indent = std::min(indent, line.find_first_not_of(' '));
  }
  std::string out;
  for (const std::string& line : lines) out += (line.empty() ? line : line.substr(indent)) + "\n";
  return out;
}

std::vector<std::string> NormalizedPages(const std::string& text) {
  std::vector<std::string> pages = Split(text, '\f');
  if (!pages.empty() && Normalized(pages.back()).empty()) pages.pop_back();
  for (std::string& page : pages) page = Normalized(page);
  return pages;
}

// The report's own text, straight from the printer bytes of printer type 1:
// its two control sequences taken out, CR LF as line ends, a form feed
// between pages.
std::string ReportText(std::string bytes) {
  for (const std::string sequence : {"\x1b\x0f", "\x1b@"}) {
    for (std::size_t at; (at = bytes.find(sequence)) != std::string::npos;) {
      bytes.erase(at, sequence.size());
    }
  }
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

std::vector<std::string> WithoutEmptyLines(std::vector<std::string> pages) {
  for (std::string& page : pages) {
    for (std::size_t at; (at = page.find("\n\n")) != std::string::npos;) page.erase(at, 1);
  }
  return pages;
}

std::size_t LongestLine(const std::string& page) {
  std::size_t longest = 0;
  for (const std::string& line : Split(page, '\n')) longest = std::max(longest, line.size());
  return longest;
}

class QelPrint : public PrintoutTest {
 protected:
  // The printer bytes of reports 1 (a page per record, normal pitch) and 4
  // (a condensed listing 150 columns wide) in one run.
  std::string Reports() {
    WriteConfig(1);
    WriteHardware(SampleHardware());
    WriteSoftware(SampleSoftware());
    EXPECT_EQ(Run("149"), 0);
    return Printed();
  }
};

TEST_F(QelPrint, PdfHasTheReportsPagesAndText) {
  const std::string printed = Reports();
  test_support::WriteFile(dir_ + "/LPT1", printed);
  e2e::RunResult run = qeltest::Qel(dir_, {"print", "--pdf", "LPT1", "-o", "report.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");

  const std::vector<std::string> expected = NormalizedPages(ReportText(printed));
  ASSERT_EQ(expected.size(), 5u);  // four record pages, one listing page
  const std::string pdf = dir_ + "/report.pdf";
  const std::string info = Shell("pdfinfo " + pdf);
  EXPECT_NE(info.find("Pages:           5\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << info;
  // pdftotext reads the columns back given their width: 8 inches (576
  // points) across 80 columns on the record pages and 132 on the condensed
  // listing, or across the page's longest line when that is wider.
  ASSERT_GT(LongestLine(expected[4]), 132u);
  std::string read;
  for (int page = 1; page <= 5; ++page) {
    const std::size_t longest =
        std::max<std::size_t>(page == 5 ? 132 : 80, LongestLine(expected[page - 1]));
    read += Shell("pdftotext -layout -fixed " + std::to_string(576.0 / longest) + " -f " +
                  std::to_string(page) + " -l " + std::to_string(page) + " " + pdf + " -");
  }
  // pdftotext keeps the lines but not every empty line between them; the
  // row of each word is checked from its position below.
  EXPECT_EQ(WithoutEmptyLines(NormalizedPages(read)), WithoutEmptyLines(expected));
  const std::string words = Shell("pdftotext -bbox -f 1 -l 1 " + pdf + " -");
  const std::vector<std::string> rows = Split(expected[0], '\n');
  int checked = 0;
  for (std::size_t at = 0; (at = words.find("<word ", at)) != std::string::npos; ++at) {
    const double top = std::stod(words.substr(words.find("yMin=\"", at) + 6));
    const std::size_t start = words.find('>', at) + 1;
    const std::string word = words.substr(start, words.find('<', start) - start);
    const auto row = static_cast<std::size_t>(top / (792.0 / 66));  // 66 lines of 12 points
    ASSERT_LT(row, rows.size()) << word;
    EXPECT_NE(rows[row].find(word), std::string::npos) << word << " on row " << row + 1;
    ++checked;
  }
  EXPECT_GT(checked, 20);

  e2e::RunResult text = qeltest::Qel(dir_, {"print", "--text", "LPT1"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(NormalizedPages(text.out), expected);
  // As a filter (a print command): standard input to standard output.
  EXPECT_EQ(Shell("cd " + dir_ + " && " + QEL_PATH + " print --text < LPT1"), text.out);
  EXPECT_NE(Shell("cd " + dir_ + " && " + QEL_PATH + " print --pdf < LPT1 | pdfinfo -")
                .find("Pages:           5\n"),
            std::string::npos);

  // The listing page, rendered: ink on it.
  const std::string gray = Shell("pdftoppm -gray -r 50 -f 5 -l 5 " + pdf);
  const std::size_t header = gray.find("255\n");
  ASSERT_NE(header, std::string::npos);
  std::size_t dark = 0;
  for (std::size_t i = header + 4; i < gray.size(); ++i) dark += static_cast<unsigned char>(gray[i]) < 192;
  EXPECT_GT(dark, 1000u);
}

// Glyphs of code page 437 and every kind of input that is not a report.
TEST_F(QelPrint, BadInputIsShownOrSkipped) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"box glyphs", "\xc9\xcd\xbb \xb0\xb1\xb2\r\n", "╔═╗ ░▒▓\n"},
      {"unknown escape", "A\x1bZB\r\n", "AB\n"},
      {"PCL sequence", "\x1b(s3BBOLD\x1b&k2SX\r\n", "BOLDX\n"},
      {"escape cut off at the end", "TEXT\r\n\x1b", "TEXT\n"},
      {"PCL cut off at the end", "TEXT\r\n\x1b&k2", "TEXT\n"},
      {"control bytes", std::string("A\x00\x01\x1a\x7f", 5) + "B", "AB\n"},
      {"overstrike and tab", "ABC\rX\tY\bZ", "XBC     Z\n"},
      {"form feeds", "ONE\x0c\x0cTHREE", "ONE\n\f\fTHREE\n"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::WriteFile(dir_ + "/in", c.bytes);
    e2e::RunResult text = qeltest::Qel(dir_, {"print", "--text", "in"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, c.text);
    e2e::RunResult pdf = qeltest::Qel(dir_, {"print", "--pdf", "in", "-o", "out.pdf"});
    EXPECT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_NE(Shell("pdfinfo " + dir_ + "/out.pdf").find("Pages:"), std::string::npos);
  }
  std::string garbage;
  for (int i = 0; i < 200000; ++i) garbage += static_cast<char>((i * 7919 + i / 13) & 0xFF);
  test_support::WriteFile(dir_ + "/in", garbage);
  EXPECT_EQ(qeltest::Qel(dir_, {"print", "--pdf", "in", "-o", "out.pdf"}).status, 0);
  EXPECT_NE(Shell("pdfinfo " + dir_ + "/out.pdf").find("Pages:"), std::string::npos);
}

TEST_F(QelPrint, RefusalsSayWhy) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"print", "--text", "missing"}, 2, "qel print: cannot read missing: No such file or directory\n"},
      {{"print", "--text", "-o", "no/such/dir/out"}, 2,
       "qel print: cannot write no/such/dir/out: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    e2e::RunResult run = qeltest::Qel(dir_, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.message);
  }
  e2e::RunResult both = qeltest::Qel(dir_, {"print", "--pdf", "--text"});
  EXPECT_EQ(both.status, 3);
  e2e::RunResult neither = qeltest::Qel(dir_, {"print"});
  EXPECT_EQ(neither.status, 3);
}

}  // namespace
}  // namespace printout_test
