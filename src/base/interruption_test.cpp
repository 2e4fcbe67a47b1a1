// Whole runs stopped from outside or held up by their archiver: the stop signals while
// a base unpacks and while it packs, a killed exfilter, and an archiver past its time
// limit. The archiver is a stand-in script beside a copy of exfilter: for the archive
// named in the test it records its pid, marks that it started and then never ends; for
// every other call it is exarc.
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "base/archiver.h"
#include "base/testing/fault_runs.h"

namespace {

using namespace fault_runs;
using testing_support::Files;
using testing_support::ProcessGone;
using namespace std::chrono_literals;

bool GoneWithin(pid_t pid, std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  while (!ProcessGone(pid)) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// An environment variable set for the length of a test.
struct ScopedVariable {
  std::string name;
  ScopedVariable(std::string variable, const std::string& value) : name(std::move(variable)) {
    setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedVariable() { unsetenv(name.c_str()); }
};

class Interruption : public Faults {
 protected:
  const fs::path started = root / "archiver.started";  // holds the stand-in's pid
  const Files old = {{"1CV77.DAT", "the old data\r\n"}};

  void SetUp() override {
    Faults::SetUp();
    MakeArchive((in / "b1.zip").string(), {{"1CV77.DAT", std::string(kExchange)}});
    MakeArchive((in / "b2.zip").string(), {{"1CV77.DAT", std::string(kExchange)}});
    ResetTargets();
    WriteBases({"1,B1,b1.zip", "1,B2,b2.zip"});
  }

  // The old b1.zip alone in the target directory.
  void ResetTargets() {
    fs::remove_all(out);
    fs::create_directory(out);
    MakeArchive((out / "b1.zip").string(), old);
  }

  // exfilter beside the stand-in that hangs on the command ("e" or "a") for b1.zip.
  std::string HangingOn(std::string_view command) {
    return WithArchiver("case \"$1 $*\" in\n  '" + std::string(command) +
                        " '*b1.zip*) echo $$ > '" + started.string() + ".tmp'; mv '" +
                        started.string() + ".tmp' '" + started.string() +
                        "'; exec sleep 600 ;;\nesac\nexec '" + archiver + "' \"$@\"\n");
  }

  // Starts the program over the prefix, in a process group of its own, with the stop
  // signals at their defaults, its output on the null device.
  pid_t Start(const std::string& program) {
    return testing_support::StartInOwnGroup(program, prefix);
  }

  // The stand-in's pid, once it has started; 0 when it did not within ten seconds.
  pid_t WaitForArchiver() {
    if (!testing_support::WaitForFile(started.string()))
      return 0;
    return static_cast<pid_t>(std::stol(ReadFile(started)));
  }

  // The run's exit status, waited for at most `wait` (-1 past it: then it is killed).
  static int Finish(pid_t child, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(5ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The next, undisturbed run with exarc delivers both bases and leaves nothing behind.
  void ExpectTheNextRunDelivers() {
    CapturedRun next = RunBounded();
    EXPECT_EQ(next.status, kCompleted);
    EXPECT_EQ(ReadArchive((out / "b1.zip").string()),
              (Files{{"1CV77.DAT", std::string(kFiltered)}}));
    EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip", "b2.zip"}));
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"b1.zip", "b2.zip"}));
  }
};

TEST_F(Interruption, EachStopSignalEndsTheRunInEitherPhase) {
  struct Case {
    int signal;
    const char* command;
    std::string lastBaseLine;  // the base's line before the stop
  };
  const std::vector<Case> cases = {
      {SIGTERM, "e", "-B1" + std::string(msg::kArchiveStarted)},
      {SIGINT, "e", "-B1" + std::string(msg::kArchiveStarted)},
      {SIGHUP, "e", "-B1" + std::string(msg::kArchiveStarted)},
      {SIGTERM, "a", "-B1" + std::string(msg::kWriteFinished)},
      {SIGINT, "a", "-B1" + std::string(msg::kWriteFinished)},
      {SIGHUP, "a", "-B1" + std::string(msg::kWriteFinished)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " while the archiver runs \"" + c.command +
                 "\"");
    fs::remove_all(root / "bin");
    fs::remove(started);
    fs::remove(root / "1C_LOG.txt");
    const pid_t run = Start(HangingOn(c.command));
    const pid_t stand_in = WaitForArchiver();
    ASSERT_NE(stand_in, 0);
    ASSERT_EQ(kill(run, c.signal), 0);
    EXPECT_EQ(Finish(run, 5s), kExitStopped);
    EXPECT_TRUE(ProcessGone(stand_in));

    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[log.size() - 4], c.lastBaseLine);
    EXPECT_EQ(log[log.size() - 3], std::string(msg::kInterrupted) + std::to_string(c.signal));
    EXPECT_EQ(log[log.size() - 2], SummaryLine({0, 0, 0}));
    EXPECT_EQ(log[log.size() - 1], std::string(msg::kStop));
    // No work directory, no temporary place, the old target.
    EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip", "b2.zip"}));
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"b1.zip"}));
    EXPECT_EQ(ReadArchive((out / "b1.zip").string()), old);

    ExpectTheNextRunDelivers();
    ResetTargets();
  }
}

TEST_F(Interruption, TheArchiverDiesWithAKilledRun) {
  for (const char* command : {"e", "a"}) {
    SCOPED_TRACE(std::string("killed while the archiver runs \"") + command + "\"");
    fs::remove_all(root / "bin");
    fs::remove(started);
    const pid_t run = Start(HangingOn(command));
    const pid_t stand_in = WaitForArchiver();
    ASSERT_NE(stand_in, 0);
    ASSERT_EQ(kill(run, SIGKILL), 0);  // the run alone, not its archiver's group
    waitpid(run, nullptr, 0);
    EXPECT_TRUE(GoneWithin(stand_in, 5s));
    EXPECT_EQ(ReadArchive((out / "b1.zip").string()), old);

    ExpectTheNextRunDelivers();
    std::vector<std::string> log = Log();
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) {
                             return line.starts_with("     " + std::string(msg::kLeftoversRemoved));
                           }),
              log.end());
    ResetTargets();
  }
}

TEST_F(Interruption, AnArchiverPastItsLimitFailsThatBaseOnly) {
  ScopedVariable limit("EXFILTER_ARCHIVER_SECONDS", "3");
  const std::string b1 = (in / "b1.zip").string();
  const std::string target = (out / "b1.zip").string();
  struct Case {
    const char* command;
    std::vector<std::string> failure;       // the base's failure line and its reason
    std::vector<std::string> leftInSource;  // a pack failure keeps its work directory
  };
  const std::string reason =
      "     " + std::string(msg::kReasonArchiverTimedOut) + "3" + std::string(msg::kReasonSeconds);
  const std::vector<Case> cases = {
      {"e", {"-B1" + std::string(msg::kUnpackFailed), reason + b1 + ")"}, {"b1.zip", "b2.zip"}},
      {"a",
       {"-B1" + std::string(msg::kPackFailed),
        reason + target + ")" + std::string(msg::kReasonWorkKept)},
       {"TEMP", "b1.zip", "b2.zip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("the archiver hangs on \"") + c.command + "\"");
    fs::remove_all(root / "bin");
    for (const std::string& name : Entries(in))
      if (name.rfind("TEMP", 0) == 0)
        fs::remove_all(in / name);
    fs::remove(started);
    fs::remove(root / "1C_LOG.txt");
    CapturedRun run = Launch({HangingOn(c.command), prefix});
    EXPECT_EQ(run.status, kWithFailures);
    EXPECT_GE(run.elapsed, 3s);
    EXPECT_LT(run.elapsed, 10s);
    const pid_t stand_in = static_cast<pid_t>(std::stol(ReadFile(started)));
    EXPECT_TRUE(ProcessGone(stand_in));

    std::vector<std::string> log = Log();
    auto failure = std::find(log.begin(), log.end(), c.failure[0]);
    ASSERT_NE(failure, log.end());
    ASSERT_NE(failure + 1, log.end());
    // With both bases at once, either may have made its work directory first: the kept
    // one is whichever number b1 got, and the reason names it.
    std::vector<std::string> left = Entries(in);
    std::vector<std::string> expectedLeft = c.leftInSource;
    std::string expectedReason = c.failure[1];
    if (!expectedLeft.empty() && expectedLeft[0] == "TEMP") {
      ASSERT_FALSE(left.empty());
      ASSERT_EQ(left[0].rfind("TEMP", 0), 0u);
      expectedLeft[0] = left[0];
      expectedReason += (in / left[0]).string() + "/)";
    }
    EXPECT_EQ(failure[1], expectedReason);
    EXPECT_EQ(log[log.size() - 2], SummaryLine({1, 1, 0}));
    EXPECT_EQ(ReadArchive(target), old);
    EXPECT_EQ(ReadArchive((out / "b2.zip").string()),
              (Files{{"1CV77.DAT", std::string(kFiltered)}}));
    EXPECT_EQ(left, expectedLeft);
    ResetTargets();
  }
}

TEST(ArchiverTimeLimit, TenMinutesAndAMinutePerHundredMegabytesUnlessSet) {
  struct Case {
    std::uint64_t bytes;
    long long fixedSeconds;
    long long limit;
  };
  const std::vector<Case> cases = {
      {0, 0, 600},
      {99'999'999, 0, 659},
      {100'000'000, 0, 660},
      {1'050'000'000, 0, 1230},
      {std::uint64_t{1} << 40, 0, 600 + 659'706},
      {std::uint64_t{1} << 40, 3, 3},
      {0, 7200, 7200},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ArchiverTimeLimit(c.bytes, c.fixedSeconds), c.limit) << c.bytes;
}

}  // namespace
