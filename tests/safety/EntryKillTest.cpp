// SIGKILL of the real software_db and hardware_db in a terminal (tmux) at
// random moments while records are added, updated (new code, department and
// ASDP number) and deleted: each restart recovers before the main menu,
// qelcheck passes, and the records stored are those of every operation the
// screen had shown as done; the operation in flight may or may not be.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "tests/e2e/Harness.h"
#include "tests/safety/Fixture.h"
#include "tests/safety/Model.h"
#include "tests/support/TempDir.h"
#include "tests/support/SiteConfig.h"
#include "tests/support/WaitUntil.h"

namespace {

namespace keys = e2e::keys;

struct Program {
  const char* path;
  const records::DatabaseLayout* layout;
};

void WriteConfig(const std::string& dir) { test_support::WriteSiteConfig(dir, "KILL TEST", 1); }

std::string StatusText(std::size_t count) {
  char text[32];
  std::snprintf(text, sizeof text, " %5zu record", count);
  return text;
}

// What the screen shows in each state the operations pass through.
constexpr const char* kMainAfterAdd = "Add a new record to the database";
constexpr const char* kMainAfterFind = "Search for a record on a code or name";
constexpr const char* kBrowse = "Change fields in this record";
constexpr const char* kEditing = "-Add Record";
constexpr const char* kEmptied = " Error: The database is now empty";

// Brings a started program to its main menu: every notice of the start-up
// recovery on row 25 is read and dismissed. Returns the notices. Only the
// main menu's own line says that the menu is waiting: the status line can
// be on the screen before a notice is.
std::vector<std::string> StartToMenu(e2e::Session& session, bool* ok) {
  std::vector<std::string> notices;
  *ok = false;
  for (int i = 0; i < 20; ++i) {
    std::string notice;
    const bool shown = test_support::WaitUntil([&] {
      const std::vector<std::string> rows = session.Rows();
      if (rows.size() >= 25 && rows[24].find("Error:") != std::string::npos) {
        notice = rows[24];
        return true;
      }
      *ok = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
              return row.find(kMainAfterAdd) != std::string::npos;
            }) != rows.end();
      return *ok;
    });
    if (!shown || *ok) return notices;
    notices.push_back(notice);
    session.Type(keys::kEnter);
    session.WaitForTextGone(notice);
  }
  return notices;
}

// The program at its menu has ended its recovery and writes nothing until
// a key: what its files hold now is what its status line must count.
// (Read any earlier, they may be caught before or in the middle of the
// recovery, which may drop the operation a kill cut short.)
void ExpectStatusCountsStored(e2e::Session& session, const records::DatabaseLayout& layout,
                              const std::string& dir) {
  const std::size_t stored = safety::StoredRecords(layout, dir).size();
  EXPECT_TRUE(session.WaitForText(StatusText(stored))) << session.Screen();
}

enum Op { kAdd, kUpdate, kDelete, kOps };
constexpr std::array<const char*, kOps> kOpNames = {"adds", "updates", "deletes"};

struct Figures {
  std::atomic<int> kills{0}, lost{0}, inFlightKept{0}, inFlightDropped{0};
  std::array<std::atomic<int>, kOps> completed{}, killedDuring{};
  std::mutex noticesMutex;
  std::map<std::string, int> notices;  // repair notice -> times shown

  void Count(const std::vector<std::string>& shown) {
    std::lock_guard<std::mutex> lock(noticesMutex);
    for (const std::string& notice : shown) ++notices[notice];
  }
};

// The keys of one operation from the main menu back to it, in steps; after
// each step but the last the screen shows `awaited` (an empty one: nothing
// to wait for). The last step's screen proves the operation done.
struct Step {
  std::string keys;
  std::string awaited;
};

std::string Fields(const std::string& code, const std::string& asdp, const std::string& dept) {
  // TODAYS DATE, DATE RECEIVED, then the three key fields, then store.
  return std::string(keys::kTab) + std::string(keys::kTab) + code + std::string(keys::kTab) + asdp +
         std::string(keys::kTab) + dept + std::string(keys::kF2);
}

// One run: start, a few operations that complete, one more killed at a
// random moment, restart, Quit, qelcheck, compare.
class Run {
 public:
  Run(const Program& program, const std::string& dir, std::mt19937& random, const std::string& tag,
      Figures& figures)
      : program_(program), dir_(dir), random_(random), tag_(tag), figures_(figures) {}

  void Go(safety::RecordSet* records) {
    safety::Model model(*records);
    const std::string command = "exec " + e2e::ShellQuote(program_.path);
    {
      e2e::Session session(command, {.directory = dir_});
      bool ok = false;
      figures_.Count(StartToMenu(session, &ok));
      ASSERT_TRUE(ok) << session.Screen();
      EXPECT_TRUE(session.WaitForText(StatusText(records->size()))) << session.Screen();
      const int pid = session.ProgramPid();  // asked now: asking takes a while
      const int operations = 1 + static_cast<int>(random_() % 4);
      for (int n = 0; n < operations; ++n) {
        const bool last = n + 1 == operations;
        const Op op = Choose(model.Completed());
        const std::vector<Step> steps = Plan(op, model, n);
        if (last) {
          // Every key at once, and the kill from another thread at a random
          // moment counted from before the typing, so that it may come
          // while the keys are still on their way or being acted on.
          std::string all;
          for (const Step& s : steps) all += s.keys;
          const unsigned delay = random_() % 12000;
          std::thread killer([pid, delay] {
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            kill(pid, SIGKILL);
          });
          session.Type(all);
          killer.join();
          ++figures_.killedDuring[op];
          break;
        }
        for (const Step& s : steps) {
          session.Type(s.keys);
          ASSERT_TRUE(session.WaitForText(s.awaited)) << kOpNames[op] << "\n" << session.Screen();
        }
        model.Apply("E");
        ++figures_.completed[op];
      }
      ASSERT_EQ(session.WaitForExit(), 128 + SIGKILL);
    }
    ++figures_.kills;
    // The restart recovers; then Quit ends it cleanly.
    const safety::RecordSet expectedBefore = model.Completed(), expectedWith = model.WithInFlight();
    {
      e2e::Session session(command, {.directory = dir_});
      bool ok = false;
      figures_.Count(StartToMenu(session, &ok));
      ASSERT_TRUE(ok) << session.Screen();
      ExpectStatusCountsStored(session, *program_.layout, dir_);
      session.Type("Q");
      ASSERT_EQ(session.WaitForExit(), 0);
    }
    const e2e::RunResult check = e2e::RunWithoutTerminal({QELCHECK_PATH, dir_}, dir_);
    ASSERT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(safety::IndexKeyProblems(*program_.layout, dir_), std::vector<std::string>{});
    const safety::RecordSet stored = safety::StoredRecords(*program_.layout, dir_);
    if (stored == expectedWith) {
      ++figures_.inFlightKept;
    } else if (stored == expectedBefore) {
      ++figures_.inFlightDropped;
    } else {
      ++figures_.lost;
      ADD_FAILURE() << "against the completed operations: " << safety::Difference(expectedBefore, stored)
                    << "\nwith the one in flight: " << safety::Difference(expectedWith, stored);
    }
    *records = stored;
  }

 private:
  Op Choose(const safety::RecordSet& records) {
    if (records.empty()) return kAdd;
    const unsigned r = random_() % 10;
    return r < 4 ? kAdd : r < 7 ? kUpdate : kDelete;
  }

  std::string Pick(const std::vector<std::string>& words) { return words[random_() % words.size()]; }

  // Records the operation as begun in `model` and gives its keys.
  std::vector<Step> Plan(Op op, safety::Model& model, int n) {
    // Departments and ASDP numbers of the fields' full 15 characters among
    // short ones: their keys are the whole field upper-cased.
    static const std::vector<std::string> kDepts = {"acct", "Shipping-Office", "ops",
                                                    "Payroll-DEPT-15"};
    char asdp[16];
    std::snprintf(asdp, sizeof asdp, n % 2 ? "x-%u" : "X-long-Numb%04u",
                  static_cast<unsigned>(random_() % 90));
    const safety::RecordSet& records = model.Completed();
    if (op == kAdd) {
      const std::string code = "S" + tag_ + "-" + std::to_string(n);
      const std::string dept = Pick(kDepts);
      model.Apply("B A " + code + " " + dept + " " + asdp);
      return {{"A", kEditing},
              {Fields(code, asdp, dept), StatusText(records.size() + 1)},
              {std::string(keys::kEsc), kMainAfterAdd}};
    }
    auto it = records.begin();
    std::advance(it, random_() % records.size());
    const std::string old = it->first;
    std::vector<Step> steps = {{"F" + old + std::string(keys::kEnter), kBrowse}};
    if (op == kUpdate) {
      const std::string code = "U" + tag_ + "-" + std::to_string(n);
      std::string dept = Pick(kDepts);
      while (dept == it->second.first) dept = Pick(kDepts);
      model.Apply("B U " + old + " " + code + " " + dept + " " + asdp);
      steps.push_back({"U", kEditing});
      steps.push_back({Fields(code, asdp, dept), kBrowse});
      steps.push_back({"E", kMainAfterFind});
      return steps;
    }
    const std::size_t left = records.size() - 1;
    model.Apply("B D " + old);
    steps.push_back({"D", StatusText(left)});
    if (left == 0) {
      steps.back().awaited = kEmptied;
      steps.push_back({" ", kMainAfterFind});
    } else {
      steps.push_back({"E", kMainAfterFind});
    }
    return steps;
  }

  const Program& program_;
  const std::string& dir_;
  std::mt19937& random_;
  std::string tag_;
  Figures& figures_;
};

void RunLane(const Program& program, unsigned seed, int killsPerLane, Figures& figures) {
  std::mt19937 random(seed);
  const std::string dir = test_support::MakeTempDirectory("e2e");
  struct Remove {  // also when an assertion ends the lane early
    const std::string& dir;
    ~Remove() { std::system(("rm -rf " + e2e::ShellQuote(dir)).c_str()); }
  } remove{dir};
  WriteConfig(dir);
  safety::RecordSet records;
  for (int k = 0; k < killsPerLane; ++k) {
    SCOPED_TRACE(std::string(program.path) + " seed " + std::to_string(seed) + " kill " +
                 std::to_string(k));
    Run run(program, dir, random, std::to_string(seed) + "-" + std::to_string(k), figures);
    run.Go(&records);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(EntryKill, RecordsSurviveSigkillDuringAddsUpdatesAndDeletes) {
  const Program programs[] = {{SOFTWARE_DB_PATH, &records::SoftwareLayout()},
                              {HARDWARE_DB_PATH, &records::HardwareLayout()}};
  const int kLanes = 12, kKillsPerLane = 20;
  for (const Program& program : programs) {
    Figures figures;
    std::vector<std::thread> lanes;
    for (int lane = 0; lane < kLanes; ++lane) {
      lanes.emplace_back([&, lane] { RunLane(program, 1000 + lane, kKillsPerLane, figures); });
    }
    for (std::thread& t : lanes) t.join();
    std::printf("%s: %d kills, records lost %d, operation in flight kept %d and dropped %d\n",
                program.path, figures.kills.load(), figures.lost.load(), figures.inFlightKept.load(),
                figures.inFlightDropped.load());
    for (int op = 0; op < kOps; ++op) {
      std::printf("  %s: %d completed, %d killed in flight\n", kOpNames[op], figures.completed[op].load(),
                  figures.killedDuring[op].load());
    }
    for (const auto& [notice, times] : figures.notices) std::printf("  %5d x %s\n", times, notice.c_str());
    EXPECT_EQ(figures.lost.load(), 0);
    EXPECT_GE(figures.kills.load(), 200);
    // Each kind of operation was both completed and cut short.
    for (int op = 0; op < kOps; ++op) {
      EXPECT_GT(figures.completed[op].load(), 0) << kOpNames[op];
      EXPECT_GT(figures.killedDuring[op].load(), 0) << kOpNames[op];
    }
  }
}

}  // namespace
