// SIGKILL of the real software_db and hardware_db in a terminal (tmux) at
// random moments while records are being added: each restart recovers
// before the main menu, qelcheck passes, and every record whose add had
// shown on the status line is there (the add in flight may or may not be).
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "tests/e2e/Harness.h"
#include "tests/safety/Fixture.h"
#include "tests/safety/Model.h"

namespace {

namespace keys = e2e::keys;

struct Program {
  const char* path;
  const repair::DatabaseLayout* layout;
};

void WriteConfig(const std::string& dir) {
  repair::Bytes config(42, 0);
  const std::string site = "KILL TEST";
  config[0] = static_cast<unsigned char>(site.size());
  std::copy(site.begin(), site.end(), config.begin() + 1);
  config[38] = 1;  // printer type 1
  safety::WriteFile(dir + "/QEL.CFG", config);
}

std::string StatusText(std::size_t count) {
  char text[32];
  std::snprintf(text, sizeof text, " %5zu record", count);
  return text;
}

// Starts the program and brings it to its main menu: every notice of the
// start-up recovery on row 25 is read and dismissed. Returns the notices.
std::vector<std::string> StartToMenu(e2e::Session& session, std::size_t records, bool* ok) {
  std::vector<std::string> notices;
  *ok = false;
  for (int i = 0; i < 20; ++i) {
    if (!session.WaitForText(StatusText(records), 5000)) return notices;
    std::vector<std::string> rows = session.Rows();
    if (rows.size() >= 25 && rows[24].find("Error:") != std::string::npos) {
      notices.push_back(rows[24]);
      session.Type(keys::kEnter);
      session.WaitForTextGone(rows[24], 3000);
      continue;
    }
    *ok = true;
    return notices;
  }
  return notices;
}

struct Figures {
  std::atomic<int> kills{0}, lost{0}, inFlightKept{0}, inFlightDropped{0}, notices{0};
};

void RunLane(const Program& program, unsigned seed, int killsPerLane, Figures& figures) {
  std::mt19937 random(seed);
  const std::string dir = e2e::MakeTempDirectory();
  struct Remove {  // also when an assertion ends the lane early
    const std::string& dir;
    ~Remove() { std::system(("rm -rf " + e2e::ShellQuote(dir)).c_str()); }
  } remove{dir};
  WriteConfig(dir);
  const std::string command = "exec " + e2e::ShellQuote(program.path);
  safety::RecordSet records;
  for (int k = 0; k < killsPerLane; ++k) {
    SCOPED_TRACE(std::string(program.path) + " seed " + std::to_string(seed) + " kill " +
                 std::to_string(k));
    safety::Model model(records);
    {
      e2e::Session session(command, {.directory = dir});
      bool ok = false;
      figures.notices += static_cast<int>(StartToMenu(session, records.size(), &ok).size());
      ASSERT_TRUE(ok) << session.Screen();
      const int pid = session.ProgramPid();  // asked now: asking takes a while
      session.Type("A");
      const int adds = 1 + static_cast<int>(random() % 4);
      std::size_t count = records.size();
      for (int a = 0; a < adds; ++a) {
        const std::string code = "S" + std::to_string(seed) + "-" + std::to_string(k) + "-" +
                                 std::to_string(a);
        const std::string dept = a % 2 ? "acct" : "Shipping";
        const std::string asdp = "x-" + std::to_string(random() % 90);
        model.Apply("B A " + code + " " + dept + " " + asdp);
        // TODAYS DATE, DATE RECEIVED, code, ASDP NUMBER, DEPT, then store.
        session.Type(std::string(keys::kTab) + std::string(keys::kTab) + code +
                     std::string(keys::kTab) + asdp + std::string(keys::kTab) + dept +
                     std::string(keys::kF2));
        if (a + 1 == adds) break;  // the last add is killed at a random moment
        ASSERT_TRUE(session.WaitForText(StatusText(++count), 5000)) << session.Screen();
        model.Apply("E");
      }
      // Half the kills come at once, while the keys may still be on their way.
      const unsigned delay = random() % 2 ? random() % 300 : random() % 8000;
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      kill(pid, SIGKILL);
      ASSERT_EQ(session.WaitForExit(5000), 128 + SIGKILL);
    }
    ++figures.kills;
    // The restart recovers; then Quit ends it cleanly.
    safety::RecordSet expectedBefore = model.Completed(), expectedWith = model.WithInFlight();
    {
      e2e::Session session(command, {.directory = dir});
      std::size_t stored = safety::StoredRecords(*program.layout, dir).size();
      bool ok = false;
      figures.notices += static_cast<int>(StartToMenu(session, stored, &ok).size());
      ASSERT_TRUE(ok) << session.Screen();
      session.Type("Q");
      ASSERT_EQ(session.WaitForExit(5000), 0);
    }
    e2e::RunResult check = e2e::RunWithoutTerminal({QELCHECK_PATH, dir}, dir);
    ASSERT_EQ(check.status, 0) << check.out;
    safety::RecordSet stored = safety::StoredRecords(*program.layout, dir);
    if (stored == expectedBefore) {
      ++figures.inFlightDropped;
    } else if (stored == expectedWith) {
      ++figures.inFlightKept;
    } else {
      ++figures.lost;
      ADD_FAILURE() << safety::Difference(expectedWith, stored);
    }
    records = stored;
  }
}

TEST(EntryKill, RecordsSurviveSigkillOfTheRealPrograms) {
  const Program programs[] = {{SOFTWARE_DB_PATH, &repair::SoftwareLayout()},
                              {HARDWARE_DB_PATH, &repair::HardwareLayout()}};
  const int kLanes = 10, kKillsPerLane = 20;
  for (const Program& program : programs) {
    Figures figures;
    std::vector<std::thread> lanes;
    for (int lane = 0; lane < kLanes; ++lane) {
      lanes.emplace_back([&, lane] { RunLane(program, 1000 + lane, kKillsPerLane, figures); });
    }
    for (std::thread& t : lanes) t.join();
    std::printf("%s: %d kills, records lost %d, add in flight kept %d and dropped %d, "
                "recovery notices %d\n",
                program.path, figures.kills.load(), figures.lost.load(),
                figures.inFlightKept.load(), figures.inFlightDropped.load(),
                figures.notices.load());
    EXPECT_EQ(figures.lost.load(), 0);
    EXPECT_GE(figures.kills.load(), 200);
  }
}

}  // namespace
