// qel serve's pages in a real browser: headless Chromium loads them with no
// console message, shows their text, draws the record page and prints it on
// one sheet; and, driven as a user would drive it at a desktop's and a
// phone's width, sorts and pages the tables by their links, follows a
// record's links, and shows tables as cards on the phone without
// scrolling sideways.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/serve/BrowserSession.h"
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
  browsed.dom = Shell(std::string("timeout 120 chromium --headless ") + (geteuid() == 0 ? "--no-sandbox " : "") +
                      "--disable-gpu --disable-quic --no-first-run --disable-background-networking "
                      "--disable-component-update --disable-sync "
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

struct Screen {
  const char* Name;
  int Width, Height;
  bool Phone;
};
constexpr Screen kScreens[] = {{"desktop", 1280, 900, false}, {"phone", 390, 844, true}};

// Drives a browser at each screen size over a data set of three pages of
// software records; screenshots are kept in $QEL_SCREENSHOTS when it is set.
class BrowsedTablesTest : public ServeTest {
 protected:
  void SetUp() override {
    ServeTest::SetUp();
    WriteLongSet(dir_, 1300, 40);
    work_ = dir_ + "/../browsed-" + std::to_string(getpid());
    std::filesystem::create_directories(work_);
  }
  void TearDown() override {
    std::filesystem::remove_all(work_);
    ServeTest::TearDown();
  }

  // What every page must be: drawn within the screen's width, its tables
  // as cards on the phone and as tables on the desktop. Takes a screenshot.
  void CheckDrawn(BrowserSession& browser, const Screen& screen, const std::string& what) {
    const std::string where = std::string(screen.Name) + " " + what + " " + browser.Evaluate("location.href").dump();
    EXPECT_EQ(browser.Evaluate("document.documentElement.scrollWidth <= innerWidth"), true) << where;
    const BrowserSession::Json row =
        browser.Evaluate("(() => { const r = document.querySelector('table.records tbody tr');"
                         " return r ? getComputedStyle(r).display : 'none'; })()");
    if (row != "none") {
      EXPECT_EQ(row, screen.Phone ? "block" : "table-row") << where;
    }
    const std::string shot = work_ + "/" + screen.Name + "-" + what + ".png";
    EXPECT_TRUE(browser.Screenshot(shot)) << where;
    if (const char* keep = std::getenv("QEL_SCREENSHOTS")) {
      std::filesystem::copy_file(shot, std::string(keep) + "/" + screen.Name + "-" + what + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  // Starts the server and, at each screen size, a browser on `start`;
  // `walk` goes on from there. Nothing may complain on the way.
  void AtEveryScreen(const std::string& start, const std::function<void(BrowserSession&, const Screen&)>& walk) {
    ServeProcess server(dir_, "127.0.0.1");
    ASSERT_NE(server.Port(), 0) << server.FirstLine();
    for (const Screen& screen : kScreens) {
      BrowserSession browser(work_, screen.Width, screen.Height, screen.Phone);
      ASSERT_TRUE(browser.Ready()) << screen.Name;
      ASSERT_TRUE(browser.Open("http://127.0.0.1:" + std::to_string(server.Port()) + start)) << screen.Name;
      walk(browser, screen);
      EXPECT_EQ(browser.Complaints(), std::vector<std::string>{}) << screen.Name;
    }
  }

  std::string work_;
};

// The cells of column `column` (from 0) of the page's record table.
std::vector<std::string> Column(BrowserSession& browser, int column) {
  const BrowserSession::Json cells = browser.Evaluate(
      "[...document.querySelectorAll('table.records tbody tr')].map(r => r.cells[" + std::to_string(column) +
      "].textContent)");
  return cells.is_array() ? cells.get<std::vector<std::string>>() : std::vector<std::string>{};
}

TEST_F(BrowsedTablesTest, TheHeadingsSortAndThePageLinksPageAtEveryWidth) {
  AtEveryScreen("/list/software", [&](BrowserSession& browser, const Screen& screen) {
    CheckDrawn(browser, screen, "list");
    const std::vector<std::string> codes = Column(browser, 0);
    ASSERT_EQ(codes.size(), 500u);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end())) << screen.Name;  // code order at first

    ASSERT_TRUE(browser.Click("thead a[href$='sort=room']")) << screen.Name;
    EXPECT_EQ(browser.Evaluate("location.search"), "?sort=room");
    std::vector<std::string> rooms = Column(browser, 5);
    ASSERT_EQ(rooms.size(), 500u);
    EXPECT_TRUE(std::is_sorted(rooms.begin(), rooms.end())) << screen.Name;
    EXPECT_EQ(browser.Evaluate("document.querySelector('th[aria-sort=ascending]').textContent"), "ROOM NUMBER \u25b2");

    ASSERT_TRUE(browser.Click("th[aria-sort] a")) << screen.Name;  // the same heading again: the other way
    EXPECT_EQ(browser.Evaluate("location.search"), "?sort=-room");
    rooms = Column(browser, 5);
    EXPECT_TRUE(std::is_sorted(rooms.rbegin(), rooms.rend())) << screen.Name;
    if (screen.Phone) {
      // Each cell of a card says what it is.
      EXPECT_EQ(browser.Evaluate("getComputedStyle(document.querySelector('table.records tbody td:nth-child(6)'),"
                                 " '::before').content"),
                "\"ROOM NUMBER: \"");
    }
    CheckDrawn(browser, screen, "sorted");

    ASSERT_TRUE(browser.Click("nav.pages a[rel=next]")) << screen.Name;
    EXPECT_EQ(browser.Evaluate("location.search"), "?sort=-room&page=2");
    EXPECT_EQ(browser.Evaluate("document.querySelector('nav.pages').textContent.includes('page 2 of 3')"), true);
    const std::vector<std::string> second = Column(browser, 5);
    ASSERT_FALSE(second.empty());
    EXPECT_LE(second.front(), rooms.back()) << screen.Name;  // the order goes on from the page before
    ASSERT_TRUE(browser.Click("nav.pages a[href$='page=3']:not([rel])")) << screen.Name;  // Last
    EXPECT_EQ(browser.Evaluate("document.querySelector('nav.pages').textContent.includes('page 3 of 3')"), true);
    EXPECT_EQ(Column(browser, 0).size(), 300u);
    ASSERT_TRUE(browser.Click("nav.pages a:not([rel])")) << screen.Name;  // First
    EXPECT_EQ(browser.Evaluate("location.search"), "?sort=-room");

    // The search box keeps what was searched for; the results are paged too.
    browser.Evaluate("document.querySelector('form.find input').value = 'ferngrove'");
    ASSERT_TRUE(browser.Click("form.find button")) << screen.Name;
    EXPECT_EQ(browser.Evaluate("document.querySelector('form.find input').value"), "ferngrove");
    EXPECT_EQ(browser.Evaluate("document.querySelector('nav.pages').textContent.includes('page 1 of 3')"), true);
    CheckDrawn(browser, screen, "search");
  });
}

TEST_F(BrowsedTablesTest, ARecordLeadsToItsNeighboursAndToItsDepartmentsList) {
  AtEveryScreen("/list/hardware", [&](BrowserSession& browser, const Screen& screen) {
    const std::vector<std::string> codes = Column(browser, 0);
    ASSERT_GE(codes.size(), 3u);
    const auto heading = [&] { return browser.Evaluate("document.querySelector('h1').textContent"); };

    ASSERT_TRUE(browser.Click("table.records tbody tr:nth-child(2) a")) << screen.Name;
    EXPECT_EQ(heading(), "QEL HARDWARE PROGRAM: " + codes[1]);
    CheckDrawn(browser, screen, "record");
    ASSERT_TRUE(browser.Click("a[rel=next]")) << screen.Name;
    EXPECT_EQ(heading(), "QEL HARDWARE PROGRAM: " + codes[2]);
    ASSERT_TRUE(browser.Click("a[rel=prev]")) << screen.Name;
    ASSERT_TRUE(browser.Click("a[rel=prev]")) << screen.Name;
    EXPECT_EQ(heading(), "QEL HARDWARE PROGRAM: " + codes[0]);
    EXPECT_EQ(browser.Evaluate("document.querySelector('a[rel=prev]')"), nullptr);  // the first has none before it

    const BrowserSession::Json dept = browser.Evaluate(
        "[...document.querySelectorAll('dt')].find(t => t.textContent == 'DEPT:').nextElementSibling.textContent");
    ASSERT_TRUE(dept.is_string());
    ASSERT_TRUE(browser.Click("nav.record a[href^='/report/2?']")) << screen.Name;
    std::string upper = dept.get<std::string>();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(heading(), "QEL PRINT OUT OF HARDWARE BY DEPARTMENT " + upper);
    const std::vector<std::string> listed = Column(browser, 0);
    EXPECT_NE(std::find(listed.begin(), listed.end(), codes[0]), listed.end()) << screen.Name;
    CheckDrawn(browser, screen, "report");
  });
}

}  // namespace
}  // namespace servetest
