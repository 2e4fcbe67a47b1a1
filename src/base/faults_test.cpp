// Whole runs through the faults a careful operator tries before trusting the filter:
// a replaced archive's owner and mode, kills at random moments, too little memory.
#include <signal.h>
#include <sys/stat.h>

#include <map>
#include <random>
#include <thread>

#include "base/testing/fault_runs.h"

namespace {

using namespace fault_runs;
using testing_support::Files;
using testing_support::WriteFile;

// --- Replacing the target ---------------------------------------------------------------

TEST_F(Faults, ReplacedArchiveKeepsTheOldOwnerAndMode) {
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file another owner needs root";
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
  };
  const std::vector<Case> cases = {
      {"a consumer's account, group readable", 12345, 23456, 0640},
      {"root's, readable by all", 0, 0, 0644},
      {"owner only", 4242, 4242, 0600},
  };
  MakeArchive((in / "b1.zip").string(), {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,b1.zip"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = out / "b1.zip";
    WriteFile(target, "the old archive");
    ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0);

    EXPECT_EQ(RunBounded().status, kCompleted);

    struct stat info {};
    ASSERT_EQ(lstat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(info.st_gid, c.group);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(ReadArchive(target.string()), (Files{{"1CV77.DAT", std::string(kFiltered)}}));
  }
}

// --- Kills at random moments -----------------------------------------------------------

TEST_F(Faults, KilledRunsNeverLeaveAPartialTargetAndTheNextRunDelivers) {
  const std::vector<std::string> archives = {"b1.zip", "b2.7z", "b3.tar.gz"};
  const std::string data = LargeExchange(128 << 10);
  const Files old = {{"1CV77.DAT", "the old data\r\n"}};
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < archives.size(); ++i) {
    MakeArchive((in / archives[i]).string(), {{"1CV77.DAT", data}});
    entries.push_back("1,B" + std::to_string(i + 1) + "," + archives[i]);
  }
  WriteBases(entries);
  // The old targets, made once and copied into place before every run.
  const fs::path oldTargets = root / "old";
  fs::create_directory(oldTargets);
  for (const std::string& archive : archives)
    MakeArchive((oldTargets / archive).string(), old);
  auto resetTargets = [&] {
    fs::remove_all(out);
    fs::copy(oldTargets, out);
  };

  // How long an undisturbed run takes (the second of two, with warm caches), and what it
  // delivers.
  CapturedRun whole;
  for (int warm = 0; warm < 2; ++warm) {
    resetTargets();
    whole = RunBounded();
    ASSERT_EQ(whole.status, kCompleted);
  }
  std::map<std::string, Files> delivered;
  for (const std::string& archive : archives)
    delivered[archive] = ReadArchive((out / archive).string());
  ASSERT_NE(delivered["b1.zip"], old);

  std::mt19937 random(2026);
  const int span = std::max<int>(5, static_cast<int>(whole.elapsed.count() * 6 / 5));
  constexpr int kKills = 30;
  for (int kill = 0; kill < kKills; ++kill) {
    const int delay = std::uniform_int_distribution<int>(0, span)(random);
    SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delay) + " ms of " +
                 std::to_string(span));
    resetTargets();
    const pid_t child = testing_support::StartInOwnGroup(exfilter, prefix);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // Every other time the archiver goes down with the run; otherwise it is left running.
    ::kill(kill % 2 == 0 ? -child : child, SIGKILL);
    waitpid(child, nullptr, 0);

    for (const std::string& archive : archives) {
      Files now = ReadArchive((out / archive).string());
      EXPECT_TRUE(now == old || now == delivered[archive]) << archive;
    }
    // The next run delivers everything and leaves nothing behind.
    CapturedRun next = RunBounded();
    EXPECT_EQ(next.status, kCompleted);
    for (const std::string& archive : archives)
      EXPECT_EQ(ReadArchive((out / archive).string()), delivered[archive]) << archive;
    EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip", "b2.7z", "b3.tar.gz"}));
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"b1.zip", "b2.7z", "b3.tar.gz"}));
  }
}

// --- Too little memory -----------------------------------------------------------------

TEST_F(Faults, OutOfMemoryAbandonsThatBaseOnly) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than these limits allow";
  // One record of 40 MiB needs more than these limits leave once it is read, as the
  // tree of that record; the small bases and the archiver fit in the smallest limit.
  MakeBasesWithALargeOne();
  bool treeBuilding = false;
  for (rlim_t mebibytes : {56, 72, 88}) {
    SCOPED_TRACE(std::to_string(mebibytes) + " MiB of address space");
    StartAfresh();

    CapturedRun run = RunBounded({.addressSpace = mebibytes << 20});

    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, kWithFailures);
    EXPECT_EQ(run.err, "");
    std::vector<std::string> log = Log();
    const std::string data = (in / "TEMP0" / "1CV77.DAT").string();
    std::vector<std::string> expected = {std::string(msg::kStart),
                                         std::string(msg::kLoadingRuleFile),
                                         std::string(msg::kLoadingBaseList)};
    for (std::string& line : DeliveredLines("B2", "b2.zip"))
      expected.push_back(line);
    // Memory runs out while the file is read (before "-Загрузка"), or while its tree is
    // built.
    const bool loaded = std::find(log.begin(), log.end(), Line("B1", msg::kLoading)) != log.end();
    treeBuilding = treeBuilding || loaded;
    expected.push_back(Line("B1", msg::kArchiveStarted));
    if (loaded)
      expected.push_back(Line("B1", msg::kLoading));
    expected.insert(expected.end(), {Message({"-B1", msg::kOutOfMemory, data, msg::kPathClose}),
                                     Reason({msg::kReasonMemoryExhausted})});
    for (std::string& line : DeliveredLines("B3", "b3.zip"))
      expected.push_back(line);
    expected.push_back(SummaryLine({2, 1, 0}));
    expected.push_back(std::string(msg::kStop));
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"b2.zip", "b3.zip"}));
    EXPECT_EQ(ReadArchive((out / "b3.zip").string()),
              (Files{{"1CV77.DAT", std::string(kFiltered)}}));
    // The failed base's work directory is gone, its partial data with it.
    EXPECT_EQ(Entries(in), (std::vector<std::string>{"b2.zip", "b3.zip", "big.zip"}));
  }
  EXPECT_TRUE(treeBuilding) << "no limit let the read through to the tree";
  // A dry run under the same limit reports the base as failing, rather than aborting,
  // and removes its private directory.
  const fs::path scratch = root / "scratch";
  fs::create_directory(scratch);
  const char* oldTemporary = getenv("TMPDIR");
  const std::string keptTemporary = oldTemporary != nullptr ? oldTemporary : "";
  setenv("TMPDIR", scratch.c_str(), 1);
  CapturedRun dry = Launch({exfilter, "--dry-run", prefix}, {.addressSpace = rlim_t{56} << 20});
  if (oldTemporary != nullptr)
    setenv("TMPDIR", keptTemporary.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(dry.signal, 0);
  EXPECT_EQ(dry.status, kWithFailures);
  EXPECT_EQ(dry.err, "");
  EXPECT_TRUE(Entries(scratch).empty());
  // With room enough, every base goes through, the archiver on as many threads as the
  // limit affords.
  fs::remove_all(out);
  fs::create_directory(out);
  CapturedRun roomy = RunBounded({.addressSpace = rlim_t{192} << 20});
  EXPECT_EQ(roomy.status, kCompleted) << roomy.err;
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"b2.zip", "b3.zip", "big.zip"}));
}

TEST_F(Faults, ALargeFileNeedsTheMemoryOfOneRecordOnly) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than these limits allow";
  // 64 MiB of short records in less address space than the file's size.
  const std::string data = LargeExchange(64 << 20);
  MakeArchive((in / "big.zip").string(), {{"1CV77.DAT", data}});
  WriteBases({"1,B1,big.zip"});
  CapturedRun run = RunBounded({.addressSpace = rlim_t{56} << 20});
  EXPECT_EQ(run.status, kCompleted) << run.err;
  const Files delivered = ReadArchive((out / "big.zip").string());
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_TRUE(delivered.begin()->second == data);  // every document has "A": all stay
}

}  // namespace
