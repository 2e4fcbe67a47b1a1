// Whole runs where failed bases must free their space: full source and target file
// systems; leftovers of earlier runs removed at the start, held ones and other names
// left alone; overlapping runs on two prefixes that share the source directory.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

#include "base/testing/fault_runs.h"
#include "platform/directory_lock.h"

namespace {

using namespace fault_runs;
using testing_support::Files;
using testing_support::WriteFile;

// A small tmpfs mounted over a directory for one test, taken away at its end.
struct SmallFileSystem {
  std::string path;
  bool mounted = false;

  // False, with the reason, where this machine does not let the tests mount one.
  bool Mount(const fs::path& directory, std::size_t bytes, std::string& why) {
    path = directory.string();
    const std::string options = "size=" + std::to_string(bytes);
    mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted)
      why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    return mounted;
  }
  bool Resize(std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    return mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted)
      umount2(path.c_str(), MNT_DETACH);
  }
};

// Bytes that no archiver can make smaller.
std::string Noise(std::size_t bytes) {
  std::mt19937_64 random(17);
  std::string text(bytes, '\0');
  for (char& c : text)
    c = static_cast<char>(random());
  return text;
}

long long BytesBelow(const fs::path& directory) {
  long long bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file())
      bytes += static_cast<long long>(entry.file_size());
  }
  return bytes;
}

std::string LeftoversLine(long long count, long long bytes) {
  return Reason(
      {msg::kLeftoversRemoved, std::to_string(count), msg::kBytes, std::to_string(bytes)});
}

TEST_F(Faults, FullSourceFileSystemFailsOnlyTheBaseThatFillsIt) {
  SmallFileSystem source;
  std::string why;
  if (!source.Mount(in, 1 << 20, why))
    GTEST_SKIP() << why;
  // Base 1's data file needs four times the space there is; its partial extraction
  // would take all of it.
  MakeArchive((in / "big.zip").string(), {{"1CV77.DAT", LargeExchange(4 << 20)}});
  MakeArchive((in / "b2.zip").string(), {{"1CV77.DAT", std::string(kExchange)}});
  MakeArchive((in / "b3.zip").string(), {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,big.zip", "1,B2,b2.zip", "1,B3,b3.zip"});

  // Twice while the space lacks: the second run is not blocked by the first one.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    StartAfresh();
    EXPECT_EQ(RunBounded().status, kWithFailures);
    std::vector<std::string> expected = {
        std::string(msg::kStart), std::string(msg::kLoadingRuleFile),
        std::string(msg::kLoadingBaseList), Line("B1", msg::kArchiveStarted),
        Line("B1", msg::kUnpackFailed)};
    // The archiver's reason: no space left.
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 6u);
    EXPECT_TRUE(log[5].starts_with(Reason({msg::kReasonArchiverCode}))) << log[5];
    expected.push_back(log[5]);
    for (const char* base : {"B2", "B3"}) {
      for (std::string& line :
           DeliveredLines(base, std::string(base == std::string("B2") ? "b2" : "b3") + ".zip"))
        expected.push_back(line);
    }
    expected.push_back(SummaryLine({2, 1, 0}));
    expected.push_back(std::string(msg::kStop));
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Entries(in), (std::vector<std::string>{"b2.zip", "b3.zip", "big.zip"}));
  }

  // Once the space is there, base 1 goes through too.
  ASSERT_TRUE(source.Resize(64 << 20));
  EXPECT_EQ(RunBounded().status, kCompleted);
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"b2.zip", "b3.zip", "big.zip"}));
  EXPECT_EQ(Entries(in), (std::vector<std::string>{"b2.zip", "b3.zip", "big.zip"}));
}

TEST_F(Faults, FullTargetFileSystemKeepsTheFilteredDataUntilTheNextRun) {
  SmallFileSystem target;
  std::string why;
  if (!target.Mount(out, 256 << 10, why))
    GTEST_SKIP() << why;
  const std::string noise = Noise(512 << 10);
  MakeArchive((in / "b1.zip").string(),
              {{"1CV77.DAT", std::string(kExchange)}, {"noise.bin", noise}});
  WriteFile(out / "b1.zip", "old");
  WriteBases({"1,B1,b1.zip"});
  WriteRules("B1,1,Inv,2,2,\"A\"\r\n");  // no rules for bases that are not listed

  EXPECT_EQ(RunBounded().status, kWithFailures);

  // The old archive stays, the temporary place is gone, the work directory holds the
  // filtered data, and the reason line names it.
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[log.size() - 4], Line("B1", msg::kPackFailed));
  const fs::path work = in / "TEMP0";
  EXPECT_TRUE(log[log.size() - 3].ends_with(Message({msg::kReasonWorkKept, work.string(), "/)"})))
      << log[log.size() - 3];
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"b1.zip"}));
  EXPECT_EQ(ReadFile(out / "b1.zip"), "old");
  EXPECT_EQ(ReadFile(work / "1CV77.DAT"), std::string(kFiltered));
  const long long kept = BytesBelow(work);

  // The next run, with space, removes what was kept and delivers.
  ASSERT_TRUE(target.Resize(4 << 20));
  fs::remove(root / "log.txt");
  EXPECT_EQ(RunBounded().status, kCompleted);
  log = Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[3], LeftoversLine(1, kept));
  EXPECT_EQ(ReadArchive((out / "b1.zip").string()),
            (Files{{"1CV77.DAT", std::string(kFiltered)}, {"noise.bin", noise}}));
  EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip"}));
}

TEST_F(Faults, LeftoversAreRemovedAtTheStartAndHeldOnesLeftAlone) {
  // Leftovers of killed runs and of a kept pack failure.
  fs::create_directories(in / "TEMP3" / "sub");
  WriteFile(in / "TEMP3" / "1CV77.DAT", std::string(100, 'd'));
  WriteFile(in / "TEMP3" / "sub" / "deeper", std::string(50, 'e'));
  fs::create_directory(out / ".exfilter-tmp1");
  WriteFile(out / ".exfilter-tmp1" / "b1.zip", std::string(30, 'z'));
  // A work directory that a live run on another prefix holds.
  fs::create_directory(in / "TEMP0");
  WriteFile(in / "TEMP0" / "busy", "x");
  HeldDirectory otherRun;
  ASSERT_EQ(TryHoldDirectory((in / "TEMP0").string(), otherRun), LockResult::kTaken);
  // Nothing else is ever touched: a file, a link, other names.
  WriteFile(in / "TEMP7", "a file");
  fs::create_directory(root / "elsewhere");
  WriteFile(root / "elsewhere" / "precious", "p");
  fs::create_directory_symlink(root / "elsewhere", in / "TEMP8");
  for (const char* name : {"TEMPx", "TEMP01", "temp9", "TEMP123456"})
    fs::create_directory(in / name);
  fs::create_directory(out / ".exfilter-tmp");
  fs::create_directory(out / "TEMP4");
  MakeArchive((in / "b1.zip").string(), {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,b1.zip"});
  WriteRules("B1,1,Inv,2,2,\"A\"\r\n");  // no rules for bases that are not listed
  std::string program = WithArchiver("printf '%s\\n' \"$7\" >> \"$(dirname \"$0\")/args\"\nexec " +
                                     archiver + " \"$@\"\n");

  EXPECT_EQ(Launch({program, prefix}).status, kCompleted);

  std::vector<std::string> expected = {std::string(msg::kStart), std::string(msg::kLoadingRuleFile),
                                       std::string(msg::kLoadingBaseList), LeftoversLine(2, 180)};
  for (std::string& line : DeliveredLines("B1", "b1.zip"))
    expected.push_back(line);
  expected.push_back(SummaryLine({1, 0, 0}));
  expected.push_back(std::string(msg::kStop));
  EXPECT_EQ(Log(), expected);
  // The held TEMP0 is passed over: the base worked in TEMP1.
  const std::string work = (in / "TEMP1").string() + "/";
  EXPECT_EQ(ReadFile(root / "bin" / "args"), work + "\n" + work + "\n");
  EXPECT_EQ(ReadFile(in / "TEMP0" / "busy"), "x");
  EXPECT_EQ(Entries(in), (std::vector<std::string>{"TEMP0", "TEMP01", "TEMP123456", "TEMP7",
                                                   "TEMP8", "TEMPx", "b1.zip", "temp9"}));
  EXPECT_EQ(Entries(out), (std::vector<std::string>{".exfilter-tmp", "TEMP4", "b1.zip"}));
  EXPECT_EQ(ReadFile(root / "elsewhere" / "precious"), "p");
}

TEST_F(Faults, OverlappingRunsOnTwoPrefixesSharingTheSourceDirectoryEachDeliver) {
  // A second prefix with its own target directory, reading the same source directory:
  // each run's leftover sweep meets the other's work directories while they are in use.
  const fs::path other = root / "second";
  const fs::path otherOut = root / "out2";
  fs::create_directory(other);
  fs::create_directory(otherOut);
  std::vector<std::string> entries;
  for (int base = 1; base <= 4; ++base) {
    // Built piece by piece: GCC 12 warns falsely about "b" + std::to_string(...).
    const std::string number = std::to_string(base);
    std::string archive = "b";
    archive += number;
    archive += ".zip";
    MakeArchive((in / archive).string(), {{"1CV77.DAT", LargeExchange(64 << 10)}});
    std::string entry = "1,B";
    entry += number;
    entry += ",";
    entry += archive;
    entries.push_back(entry);
  }
  WriteBases(entries);
  std::string list = inDir + "\r\n" + otherOut.string() + "\r\n";
  for (const std::string& entry : entries)
    list += entry + "\r\n";
  WriteFile(other / "1C_BASE2.dat", list);
  fs::copy_file(root / "1C_TELK2.dat", other / "1C_TELK2.dat");

  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(root / "log.txt");
    fs::remove(other / "log.txt");
    CapturedRun first;
    std::thread alongside([&] { first = RunBounded(); });
    CapturedRun second = Launch({exfilter, other.string() + "/"});
    alongside.join();
    EXPECT_EQ(first.status, kCompleted);
    EXPECT_EQ(second.status, kCompleted);
    for (const fs::path& log : {root / "log.txt", other / "log.txt"}) {
      std::vector<std::string> lines = testing_support::LogMessages(log);
      long delivered = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with(Reason({msg::kDelivered}));
      });
      EXPECT_EQ(delivered, 4) << log;
    }
    EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip", "b2.zip", "b3.zip", "b4.zip"}));
  }
}

TEST_F(Faults, LeftoversAreFoundThroughLinkedSourceAndTargetDirectories) {
  // The configured directories are links to the real ones, as on many servers.
  fs::rename(in, root / "in-real");
  fs::rename(out, root / "out-real");
  fs::create_directory_symlink(root / "in-real", in);
  fs::create_directory_symlink(root / "out-real", out);
  fs::create_directory(in / "TEMP2");
  WriteFile(in / "TEMP2" / "1CV77.DAT", std::string(40, 'd'));
  fs::create_directory(out / ".exfilter-tmp0");
  MakeArchive((in / "b1.zip").string(), {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,b1.zip"});
  WriteRules("B1,1,Inv,2,2,\"A\"\r\n");  // no rules for bases that are not listed

  EXPECT_EQ(RunBounded().status, kCompleted);

  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[3], LeftoversLine(2, 40));
  EXPECT_EQ(Entries(root / "in-real"), (std::vector<std::string>{"b1.zip"}));
  EXPECT_EQ(Entries(root / "out-real"), (std::vector<std::string>{"b1.zip"}));
  EXPECT_TRUE(fs::is_symlink(in));
  EXPECT_TRUE(fs::is_symlink(out));
}

}  // namespace
