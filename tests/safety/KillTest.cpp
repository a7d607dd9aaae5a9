// SIGKILL of a real writer process at random moments: after each kill the
// restarted writer recovers, qelcheck passes, and the records are exactly
// those of the completed operations (the one in flight may or may not be).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "tests/safety/Fixture.h"
#include "tests/safety/Model.h"
#include "tests/support/TempDir.h"

// Passed to posix_spawn below, so that each child gets the test's own environment.
extern char** environ;

namespace {

// Pid stays -1 when no process was started. Buffer holds the bytes read past the last line handed
// out, so one read that brings several lines loses none.
struct Child {
  pid_t Pid = -1;
  int Out = -1;
  std::string Buffer;
};

Child Spawn(const std::vector<std::string>& args) {
  Child child;
  int fds[2];
  if (pipe(fds) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&child.Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.Pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write end at once: while a write end is open, read does not report the
  // end of the output, and ReadLine would block after the child died.
  close(fds[1]);
  child.Out = fds[0];
  return child;
}

// Reads one line; false at the end of the output.
bool ReadLine(Child& child, std::string* line) {
  for (;;) {
    std::size_t end = child.Buffer.find('\n');
    if (end != std::string::npos) {
      *line = child.Buffer.substr(0, end);
      child.Buffer.erase(0, end + 1);
      return true;
    }
    char chunk[4096];
    ssize_t n = read(child.Out, chunk, sizeof chunk);
    // End of output or a read error. A last piece without a newline stays in Buffer and is not
    // returned, so a line cut short by the kill is never applied.
    if (n <= 0) return false;
    child.Buffer.append(chunk, n);
  }
}

int Wait(Child& child) {
  int status = 0;
  waitpid(child.Pid, &status, 0);
  close(child.Out);
  // An exit status is returned as it is, a fatal signal as 128 plus its number, so SIGKILL (9)
  // gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads to the end before waiting: a child with more output than the pipe holds would otherwise
// block in its write and never exit.
std::vector<std::string> RunToEnd(const std::vector<std::string>& args, int* code) {
  Child child = Spawn(args);
  std::vector<std::string> lines;
  for (std::string line; ReadLine(child, &line);) lines.push_back(line);
  *code = Wait(child);
  return lines;
}

TEST(Kill, NoStoredRecordLostAfterSigkillAtRandomMoments) {
  const int kLanes = 20, kKillsPerLane = 10;
  std::mt19937 random(20261222);
  for (const char* kind : {"software", "hardware"}) {
    const records::DatabaseLayout& layout =
        std::string(kind) == "software" ? records::SoftwareLayout() : records::HardwareLayout();
    int kills = 0, lost = 0, inFlightKept = 0, inFlightDropped = 0, repairs = 0, killedInStartUp = 0;
    for (int lane = 0; lane < kLanes; ++lane) {
      test_support::CurrentTempDir dir;
      safety::RecordSet records;
      for (int k = 0; k < kKillsPerLane; ++k) {
        SCOPED_TRACE(std::string(kind) + " lane " + std::to_string(lane) + " kill " + std::to_string(k));
        // The kill comes after 0 to 39 counted "E" lines and a further 0 to 1499 microseconds.
        // With 0 no line is read first, so it can hit the start-up, before the "R" line.
        const int killAfter = static_cast<int>(random() % 40);
        const auto delay = std::chrono::microseconds(random() % 1500);
        Child writer = Spawn({SAFETY_WRITER_PATH, kind, std::to_string(random()), "200",
                              "L" + std::to_string(k) + "-"});
        ASSERT_GT(writer.Pid, 0);
        safety::Model model(records);
        int done = 0;
        bool started = false, ended = false;
        std::string line;
        while (done < killAfter && ReadLine(writer, &line)) {
          model.Apply(line);
          done += line == "E";
          started |= line == "R";
          ended |= line == "Q";
        }
        std::this_thread::sleep_for(delay);
        kill(writer.Pid, SIGKILL);
        // The pipe keeps these lines after the death. Without them, operations completed during
        // the delay would be missing from the model and show up as differences.
        while (ReadLine(writer, &line)) {  // what it wrote before it died
          model.Apply(line);
          started |= line == "R";
          ended |= line == "Q";
        }
        ASSERT_EQ(Wait(writer), 128 + SIGKILL);
        ASSERT_FALSE(ended) << "the kill came after the end";
        ++kills;
        killedInStartUp += !started;

        int code = 0;
        std::vector<std::string> restart = RunToEnd({SAFETY_WRITER_PATH, kind, "1", "0", "Z"}, &code);
        ASSERT_EQ(code, 0) << (restart.empty() ? "" : restart.front());
        for (const std::string& l : restart) repairs += l.rfind("N ", 0) == 0;
        std::vector<std::string> report = RunToEnd({QELCHECK_PATH, dir.Path()}, &code);
        std::string text;
        for (const std::string& l : report) text += l + "\n";
        ASSERT_EQ(code, 0) << text;
        EXPECT_EQ(safety::IndexKeyProblems(layout), std::vector<std::string>{});

        safety::RecordSet stored = safety::StoredRecords(layout);
        // With nothing in flight both sets are equal, so this branch is taken and adds 0. An
        // operation in flight counts as dropped here or as kept below; any other content is a
        // loss.
        if (stored == model.Completed()) {
          inFlightDropped += model.InFlight();
        } else if (stored == model.WithInFlight()) {
          ++inFlightKept;
        } else {
          ++lost;
          ADD_FAILURE() << safety::Difference(model.Completed(), stored);
        }
        // The next round's model starts from what is on disk, since the operation in flight may
        // have gone either way. The lane's directory carries over in the same way.
        records = stored;
      }
    }
    std::printf("%s: %d kills (%d during start-up), records lost %d, operation in flight kept %d "
                "and dropped %d, repairs at restart %d\n",
                kind, kills, killedInStartUp, lost, inFlightKept, inFlightDropped, repairs);
    EXPECT_EQ(lost, 0);
    EXPECT_GE(kills, 200);
  }
}

}  // namespace
