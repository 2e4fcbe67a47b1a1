// Whole runs with several bases at once against the same runs one base after another:
// bases failing in every way, and a stop while several archivers run, with a second
// run refused meanwhile. The logs must read alike line by line (time stamps and work
// directory numbers aside), with the same deliveries and exit status.
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <regex>
#include <thread>

#include "base/testing/fault_runs.h"

namespace {

using namespace fault_runs;
using testing_support::Files;
using testing_support::ProcessGone;
using testing_support::WriteFile;
using namespace std::chrono_literals;

// The log's messages with every work directory's number taken out: they may differ.
std::vector<std::string> WithoutWorkNumbers(std::vector<std::string> lines) {
  static const std::regex number("TEMP[0-9]+");
  for (std::string& line : lines)
    line = std::regex_replace(line, number, "TEMP#");
  return lines;
}

class BasesAtOnce : public Faults {
 protected:
  // Every file of every archive in the target directory, by archive name.
  std::map<std::string, Files> Targets() {
    std::map<std::string, Files> targets;
    for (const std::string& name : Entries(out)) {
      if (fs::is_regular_file(out / name))
        targets[name] = ReadArchive((out / name).string());
    }
    return targets;
  }

  // A run with EXFILTER_JOBS set to jobs, bounded as the options say.
  CapturedRun RunWithJobs(const std::string& jobs, LaunchOptions options = {}) {
    options.jobs = jobs;
    return RunBounded(options);
  }
};

TEST_F(BasesAtOnce, FailuresOfEveryKindLogAsOneAfterAnother) {
  const std::string exchange(kExchange);
  std::vector<std::string> bases;
  std::string rules;
  // Good bases between the failing ones, so that bases before and after each failure
  // run beside it.
  auto good = [&](int n) {
    const std::string name = std::string("G").append(std::to_string(n));
    MakeArchive((in / (name + ".zip")).string(), {{"1CV77.DAT", exchange}});
    bases.push_back("1," + name + "," + name + ".zip");
    rules += name + ",1,Inv,2,2,\"A\"\r\n";
  };
  good(1);
  bases.push_back("1,MISSING,missing.zip");
  good(2);
  WriteFile(in / "damaged.zip", "PK\x03\x04 not an archive at all");
  bases.push_back("1,DAMAGED,damaged.zip");
  good(3);
  MakeArchive((in / "nodata.zip").string(), {{"readme.txt", "no data here"}});
  bases.push_back("1,NODATA,nodata.zip");
  MakeArchive((in / "format.zip").string(), {{"1CV77.DAT", "not an exchange\r\n"}});
  bases.push_back("1,FORMAT,format.zip");
  good(4);
  // The target's name is taken by a directory that is not empty: the rename fails.
  MakeArchive((in / "pack.zip").string(), {{"1CV77.DAT", exchange}});
  bases.push_back("1,PACK,pack.zip");
  rules += "PACK,1,Inv,2,2,\"A\"\r\n";
  bases.push_back("0,OFF,off.zip");
  bases.push_back("1,AGAIN,g1.zip");
  good(5);
  good(6);
  WriteRules(rules);
  WriteBases(bases);

  std::vector<std::string> firstLog;
  std::map<std::string, Files> firstTargets;
  for (const std::string jobs : {"1", "4", "16"}) {
    SCOPED_TRACE("EXFILTER_JOBS=" + jobs);
    fs::remove(root / "log.txt");
    fs::remove_all(out);
    fs::create_directories(out / "pack.zip" / "taken");
    // The pack failure's kept work directory would be the next run's leftover.
    for (const std::string& name : Entries(in)) {
      if (name.starts_with("TEMP"))
        fs::remove_all(in / name);
    }

    CapturedRun run = RunWithJobs(jobs);

    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, kWithFailures);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> log = WithoutWorkNumbers(Log());
    if (firstLog.empty()) {
      firstLog = log;
      firstTargets = Targets();
      // The sequential run itself: every failure has its line, and the summary counts.
      ASSERT_EQ(firstTargets.size(), 6u);
      EXPECT_EQ(log[log.size() - 2], SummaryLine({6, 6, 1}));
      continue;
    }
    EXPECT_EQ(log, firstLog);
    EXPECT_EQ(Targets(), firstTargets);
    EXPECT_TRUE(fs::is_directory(out / "pack.zip" / "taken"));
  }
}

// Memory that runs out for one base under a limit on the address space: the others
// go on, beside it or after it, as far as the limit leaves room for their threads.
// The archiver's threads are shared out only among bases that run at once: a run with
// one base to take leaves its archiver every core, whatever EXFILTER_JOBS allows.
TEST_F(BasesAtOnce, OneBaseLeavesItsArchiverEveryCore) {
  MakeArchive((in / "b1.zip").string(),
              {{"1CV77.DAT", std::string(testing_support::exchange::kExchange)}});
  WriteBases({"1,B1,b1.zip", "0,B2,b2.zip"});
  const std::string program = WithArchiver(
      "printf '[%s]\\n' \"${EXARC_THREADS-unset}\" >> \"$(dirname \"$0\")/threads\"\nexec " +
      archiver + " \"$@\"\n");
  unsetenv("EXARC_THREADS");
  setenv("EXFILTER_JOBS", "8", 1);
  EXPECT_EQ(Run(program), 0);
  unsetenv("EXFILTER_JOBS");
  EXPECT_EQ(testing_support::ReadFile(root / "bin" / "threads"), "[unset]\n[unset]\n");
}

TEST_F(BasesAtOnce, OutOfMemoryUnderALimitLogsAsOneAfterAnother) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
  MakeBasesWithALargeOne();
  std::vector<std::string> firstLog;
  for (const std::string jobs : {"1", "3"}) {
    SCOPED_TRACE("EXFILTER_JOBS=" + jobs);
    StartAfresh();

    CapturedRun run = RunWithJobs(jobs, {.addressSpace = rlim_t{88} << 20});

    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, kWithFailures);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> log = WithoutWorkNumbers(Log());
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"b2.zip", "b3.zip"}));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], SummaryLine({2, 1, 0}));
    if (firstLog.empty())
      firstLog = log;
    else
      EXPECT_EQ(log, firstLog);
  }
}

TEST_F(BasesAtOnce, AStopEndsEveryArchiverAndLogsAsOneAfterAnother) {
  for (const char* name : {"b1.zip", "b2.zip", "b3.zip"})
    MakeArchive((in / name).string(), {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,b1.zip", "1,B2,b2.zip", "1,B3,b3.zip"});
  const Files old = {{"1CV77.DAT", "the old data\r\n"}};
  // Every unpack hangs, each recording its pid under its archive's name.
  const std::string program = WithArchiver(
      "case \"$1\" in\n  e) for a; do case \"$a\" in *.zip) name=$(basename \"$a\") ;; esac; done\n"
      "    echo $$ > '" +
      root.string() + "/'$name.tmp; mv '" + root.string() + "/'$name.tmp '" + root.string() +
      "/'$name.pid; exec sleep 600 ;;\nesac\nexec '" + archiver + "' \"$@\"\n");

  std::vector<std::string> firstLog;
  for (const std::string jobs : {"1", "3"}) {
    SCOPED_TRACE("EXFILTER_JOBS=" + jobs);
    StartAfresh();
    MakeArchive((out / "b1.zip").string(), old);
    for (const char* name : {"b1.zip.pid", "b2.zip.pid", "b3.zip.pid"})
      fs::remove(root / name);

    const pid_t child =
        testing_support::StartInOwnGroup(program, prefix, {{"EXFILTER_JOBS", jobs}});
    const int running = jobs == "1" ? 1 : 3;
    std::vector<pid_t> archivers;
    for (int n = 1; n <= running; ++n) {
      const std::string started =
          (root / std::string("b").append(std::to_string(n)).append(".zip.pid")).string();
      ASSERT_TRUE(testing_support::WaitForFile(started));
      archivers.push_back(static_cast<pid_t>(std::stol(ReadFile(started))));
    }
    // The lock holds while the bases run: a second run on the prefix is refused.
    CapturedRun second = Launch({exfilter, prefix});
    EXPECT_EQ(second.status, 1);

    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    for (pid_t archiverPid : archivers) {
      const auto end = std::chrono::steady_clock::now() + 5s;
      while (!ProcessGone(archiverPid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
      EXPECT_TRUE(ProcessGone(archiverPid)) << archiverPid;
    }
    // The second run's two lines, wherever they fell among the first run's.
    std::vector<std::string> log;
    int refusals = 0;
    bool started = false;
    for (const std::string& line : Log()) {
      if (line == std::string(msg::kAnotherRunHolds)) {
        ++refusals;
      } else if (line != std::string(msg::kStart) || !started) {
        started = started || line == std::string(msg::kStart);
        log.push_back(line);
      }
    }
    EXPECT_EQ(refusals, 1);
    log = WithoutWorkNumbers(log);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.back(), std::string(msg::kStop));
    EXPECT_EQ(log[log.size() - 3], Message({msg::kInterrupted, "15"}));
    // Nothing was delivered, and every work directory and temporary place is gone.
    EXPECT_EQ(ReadArchive((out / "b1.zip").string()), old);
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"b1.zip"}));
    EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip", "b2.zip", "b3.zip"}));
    if (firstLog.empty())
      firstLog = log;
    else
      EXPECT_EQ(log, firstLog);
  }
}

}  // namespace
