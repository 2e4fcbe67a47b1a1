// Tests of starting programs: arguments arrive exactly as given, no shell sees them,
// the exit status comes back, and the child's output goes nowhere.
#include "platform/process.h"
#include "base/archiver_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "platform/system_error.h"
#include "testing/test_support.h"

namespace {

using testing_support::ProcessGone;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kEchoArgs = EXFILTER_BIN_DIR "/echo_args";

// The NUL-ended records the helper wrote.
std::vector<std::string> Records(const std::string& bytes) {
  std::vector<std::string> records;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\0')
      continue;
    records.push_back(bytes.substr(start, i - start));
    start = i + 1;
  }
  return records;
}

TEST(RunProgram, ArgumentsArriveUnchanged) {
  TempDir dir;
  const std::string output = dir / "args";
  const std::vector<std::string> arguments = {
      "plain",
      "two words",
      "",
      "  leading and trailing  ",
      "\"double\" 'single'",
      "a;touch " + dir / "semicolon",
      "$(touch " + dir / "substituted" + ")",
      "`touch " + dir / "backquoted" + "`",
      "*",
      dir.path.string() + "/*",
      "back\\slash\\",
      "line\nbreak",
      "| > < & && ||",
      "%PATH% $HOME ~",
      "\xCE\xE1\xEC\xE5\xED \xD4\xE0\xE9\xEB",  // Windows-1251 bytes
  };
  std::vector<std::string> argv = {kEchoArgs, output, "0"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  ASSERT_EQ(RunProgram(argv), 0);
  std::vector<std::string> records = Records(ReadFile(output));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front(), "null") << "standard streams of the child";
  EXPECT_EQ(std::vector<std::string>(records.begin() + 1, records.end()), arguments);
  for (const char* name : {"semicolon", "substituted", "backquoted"}) {
    EXPECT_FALSE(PathExists(dir / name)) << name;
  }
}

TEST(RunProgram, ExitStatus) {
  TempDir dir;
  struct Case {
    std::string status;
    int expected;
  };
  const std::vector<Case> cases = {{"0", 0}, {"3", 3}, {"255", 255}, {"kill", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(RunProgram({kEchoArgs, dir / "args", c.status}), c.expected);
  }
}

TEST(RunProgram, ProgramThatCannotStart) {
  TempDir dir;
  WriteFile(dir / "not executable", "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(chmod((dir / "not executable").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir / "directory").c_str(), 0755), 0);
  const std::vector<std::vector<std::string>> cases = {
      {},
      {dir / "missing"},
      {dir / "not executable"},
      {dir / "directory"},
  };
  for (const std::vector<std::string>& argv : cases) {
    SCOPED_TRACE(argv.empty() ? "(empty)" : argv.front());
    EXPECT_EQ(RunProgram(argv), -1);
  }
}

// The child's standard error comes back, at most the limit of it, however much it
// writes; the rest of the outcome as RunProgram sees it, in more detail.
TEST(RunProgramKeepingErrors, ErrorOutputExitStatusAndSignal) {
  struct Case {
    const char* script;
    bool exited;
    int status;
    int signal;
    std::string errors;
  };
  const std::vector<Case> cases = {
      {"exit 0", true, 0, 0, ""},
      {"echo one >&2; echo two >&2; exit 3", true, 3, 0, "one\ntwo\n"},
      {"echo out; exit 0", true, 0, 0, ""},  // standard output goes nowhere
      // A child that writes far more than the limit never waits on a full pipe.
      {"head -c 1048576 /dev/zero | tr '\\0' x >&2; exit 5", true, 5, 0, std::string(4096, 'x')},
      {"echo dying >&2; kill -9 $$", false, -1, 9, "dying\n"},
      // A program it leaves running with the pipe open is not waited for.
      {"sleep 30 >&2 & echo left >&2; exit 4", true, 4, 0, "left\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ProgramRun run = RunProgramKeepingErrors({"/bin/sh", "-c", c.script});
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exited, c.exited);
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_EQ(run.signal, c.signal);
    EXPECT_EQ(run.errorOutput, c.errors);
  }
}

TEST(RunProgramKeepingErrors, ProgramThatCannotStart) {
  TempDir dir;
  WriteFile(dir / "not-executable", "#!/bin/sh\n");
  ProgramRun missing = RunProgramKeepingErrors({dir / "missing"});
  EXPECT_FALSE(missing.started);
  EXPECT_TRUE(IsNotFoundError(missing.startError));
  ProgramRun refused = RunProgramKeepingErrors({dir / "not-executable"});
  EXPECT_FALSE(refused.started);
  EXPECT_FALSE(IsNotFoundError(refused.startError));
  EXPECT_FALSE(RunProgramKeepingErrors({}).started);
}

// Past its time limit the program is killed, and so is what it started: its process
// group goes with it.
TEST(RunProgramKeepingErrors, ProgramPastItsTimeLimitIsKilledWithItsChildren) {
  TempDir dir;
  const std::string pidFile = dir / "child";
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run = RunProgramKeepingErrors(
      {"/bin/sh", "-c", "sleep 600 & echo $! > '" + pidFile + "'; echo waiting >&2; wait"}, 1);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.timedOut);
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_EQ(run.errorOutput, "waiting\n");
  EXPECT_GE(elapsed, std::chrono::seconds(1));
  EXPECT_LT(elapsed, std::chrono::seconds(3));
  const pid_t child = static_cast<pid_t>(std::stol(ReadFile(pidFile)));
  // Killed; at most a zombie until its new parent reaps it.
  for (int tries = 0; tries < 100 && !ProcessGone(child); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ProcessGone(child)) << ReadFile("/proc/" + std::to_string(child) + "/stat");

  // Within its limit the program ends as usual.
  ProgramRun quick = RunProgramKeepingErrors({"/bin/sh", "-c", "exit 3"}, 5);
  EXPECT_TRUE(quick.exited);
  EXPECT_FALSE(quick.timedOut);
  EXPECT_EQ(quick.exitStatus, 3);
}

TEST(ExecutableDirectory, HoldsTheRunningProgram) {
  std::string directory = ExecutableDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_NE(directory.back(), '/');
  EXPECT_TRUE(std::filesystem::equivalent(directory, EXFILTER_BIN_DIR));
  EXPECT_TRUE(std::filesystem::exists(directory + "/exfilter_tests"));
  EXPECT_EQ(FindArchiver(), directory + "/exarc");
}

}  // namespace
