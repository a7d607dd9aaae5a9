// qel serve's pages in a real browser: headless Chromium loads them with no
// console message, shows their text, draws the record page and prints it on
// one sheet.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/serve/ServeFixture.h"

namespace servetest {
namespace {

struct Browsed {
  std::string dom;
  std::string log;
};

// One headless Chromium run over `url` with `what` (--dump-dom,
// --screenshot=F, --print-to-pdf=F), its own profile so that runs beside
// each other do not meet.
Browsed Chromium(const std::string& work, const std::string& what, const std::string& url) {
  const std::string profile = work + "/profile";
  const std::string log = work + "/chromium.log";
  Browsed browsed;
  browsed.dom = Shell("timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run "
                      "--no-pdf-header-footer --window-size=800,1000 --user-data-dir=" + profile +
                      " --enable-logging=stderr --v=0 " + what + " '" + url + "' 2>" + log);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  browsed.log = text.str();
  return browsed;
}

// The console lines of a Chromium log: what a page's scripts or the
// browser's checks of it said.
std::string ConsoleLines(const std::string& log) {
  std::istringstream lines(log);
  std::string line, console;
  while (std::getline(lines, line)) {
    if (line.find("CONSOLE") != std::string::npos || line.find("Uncaught") != std::string::npos ||
        line.find("Refused to") != std::string::npos) {
      console += line + "\n";
    }
  }
  return console;
}

TEST_F(ServeTest, ChromiumLoadsThePagesWithoutConsoleErrorsAndPrintsARecordOnOneSheet) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  const std::string work = dir_ + "/../browser-" + std::to_string(getpid());
  std::filesystem::create_directories(work);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  struct Case {
    std::string path;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"/", {"FERNGROVE DEPOT", "software database", ">5<", ">3<"}},
      {"/search?q=widget", {">S-1<", ">S-3<", ">P-1<", "Widget Writer"}},
      {"/record/software/6", {"SOFTWARE TITLE:", "ét\xc3\x9f \xc2\xa3", "S-6", "DEPT SER NUM:"}},
      {"/report/7?name=north", {">S-1<", ">S-3<", "Records printed"}},
  };
  for (const Case& c : cases) {
    const Browsed page = Chromium(work, "--dump-dom", base + c.path);
    EXPECT_EQ(ConsoleLines(page.log), "") << c.path;
    for (const std::string& text : c.texts) EXPECT_NE(page.dom.find(text), std::string::npos) << c.path << " " << text;
  }

  // Drawn: far more than the empty page the same browser draws.
  const std::string shot = work + "/record.png";
  const std::string blank = work + "/blank.png";
  Chromium(work, "--screenshot=" + shot, base + "/record/software/6");
  Chromium(work, "--screenshot=" + blank, "about:blank");
  ASSERT_TRUE(std::filesystem::exists(shot));
  ASSERT_TRUE(std::filesystem::exists(blank));
  EXPECT_GT(std::filesystem::file_size(shot), 4 * std::filesystem::file_size(blank));

  const std::string pdf = work + "/record.pdf";
  Chromium(work, "--print-to-pdf=" + pdf, base + "/record/software/6");
  const std::string info = Shell("pdfinfo " + pdf);
  EXPECT_TRUE(std::regex_search(info, std::regex("\nPages: +1\n"))) << info;
  const std::string printed = Shell("pdftotext -layout " + pdf + " -");
  for (const char* label : {"TODAYS DATE:", "SYS REQMTS:", "S-6", "East"}) {
    EXPECT_NE(printed.find(label), std::string::npos) << label << "\n" << printed;
  }
  EXPECT_EQ(printed.find("Search"), std::string::npos);  // the page header is not printed
  std::filesystem::remove_all(work);
}

}  // namespace
}  // namespace servetest
