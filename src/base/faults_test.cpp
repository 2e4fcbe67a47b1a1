// Whole runs through the faults a careful operator tries before trusting the filter:
// odd files in the place of the configuration files, the log and a source archive;
// full file systems; leftovers of killed runs beside live ones; too little memory; a
// replaced archive's owner and mode; kills at random moments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "log/messages.h"
#include "platform/directory_lock.h"
#include "run/exit_status.h"
#include "testing/test_support.h"
#include "testing/whole_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Files;
using testing_support::Message;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The exit statuses of a run that reached its end: every base delivered, or not.
constexpr int kCompleted = kExitDelivered;
constexpr int kWithFailures = kExitWithFailures;

// An added line: the time stamp's five blanks, then the pieces.
std::string Reason(std::initializer_list<std::string_view> pieces) {
  return "     " + Message(pieces);
}

std::string Summary(int delivered, int failed, int disabled) {
  return Message({msg::kSummaryDelivered, std::to_string(delivered), msg::kSummaryFailed,
                  std::to_string(failed), msg::kSummaryDisabled, std::to_string(disabled)});
}

// A small exchange: one document that the rules keep, one catalog item.
constexpr std::string_view kExchange =
    "{\"HDR\",\r\n"
    "{\"Documents\",\r\n"
    "{Inv,\r\n"
    "{\"1\",\"A\"}}},\r\n"
    "{\"References\",\r\n"
    "{214,\r\n"
    "{\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"}}}}\r\n";

std::string Filtered() {
  std::string text(kExchange);
  const std::string_view field8 = "\"8\",\"9\"";
  return text.replace(text.find(field8), field8.size(), "\"0|0|\",\"9\"");
}

// A large exchange of short records, one group per line: documents rows of about 80
// bytes, as real exchanges are.
std::string LargeExchange(std::size_t bytes) {
  std::string text = "{\"HDR\",\r\n{\"Documents\",\r\n";
  for (std::size_t n = 0; text.size() < bytes; ++n) {
    text += "{Inv,\r\n{\"" + std::to_string(n) +
            "\",\"A\",\"2026-12-22\",\"shop 17\",\"paid\",\"0.00\",\"x\"}},\r\n";
  }
  text += "{Inv,\r\n{\"last\",\"A\"}}},\r\n{\"References\",\r\n{214,\r\n{\"1\"}}}}\r\n";
  return text;
}

std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Launched {
  int status = -1;  // exit status; -1 when it did not exit normally
  int signal = 0;   // the signal that ended it
  std::string err;  // what it wrote on standard error
  std::chrono::milliseconds elapsed{0};
};

struct LaunchOptions {
  rlim_t addressSpace = RLIM_INFINITY;  // RLIMIT_AS of the run and its archiver
  unsigned alarmSeconds = 20;           // a run that hangs is ended by SIGALRM
};

// Runs argv and waits for it, its standard error kept, its output on the null device.
Launched Launch(const std::vector<std::string>& argv, const LaunchOptions& options = {}) {
  char errPath[] = "/tmp/exfilter-faults-err-XXXXXX";
  int errFd = mkstemp(errPath);
  std::vector<char*> pointers;
  for (const std::string& argument : argv)
    pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(errFd, 2);
    rlimit limit{options.addressSpace, options.addressSpace};
    setrlimit(RLIMIT_AS, &limit);
    alarm(options.alarmSeconds);  // kept across exec
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  Launched run;
  int status = 0;
  waitpid(child, &status, 0);
  run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  if (WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    run.signal = WTERMSIG(status);
  close(errFd);
  run.err = ReadFile(errPath);
  unlink(errPath);
  return run;
}

// --- Odd files in the place of regular ones ------------------------------------------

enum class Odd { kFifo, kDirectory, kSocket, kDevice };

const char* Name(Odd odd) {
  switch (odd) {
    case Odd::kFifo:
      return "FIFO";
    case Odd::kDirectory:
      return "directory";
    case Odd::kSocket:
      return "socket";
    case Odd::kDevice:
      return "device node";
  }
  return "?";
}

// Puts an odd file at the path; false (with the reason in why) when this system does
// not let the tests make one.
bool PlaceOdd(const fs::path& path, Odd odd, std::string& why) {
  fs::remove_all(path);
  int result = 0;
  switch (odd) {
    case Odd::kFifo:
      result = mkfifo(path.c_str(), 0666);
      break;
    case Odd::kDirectory:
      result = mkdir(path.c_str(), 0777);
      break;
    case Odd::kDevice:
      // The null device, which reads as an empty file.
      result = mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3));
      break;
    case Odd::kSocket: {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.string().size() >= sizeof address.sun_path) {
        why = "socket path too long";
        close(fd);
        return false;
      }
      std::strcpy(address.sun_path, path.c_str());
      result = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      close(fd);  // the socket file stays
      break;
    }
  }
  if (result != 0)
    why = std::strerror(errno);
  return result == 0;
}

class Faults : public testing_support::WholeRunTest {
 protected:
  fs::path root = rootDir;
  fs::path in = inDir;
  fs::path out = outDir;

  void SetUp() override {
    WholeRunTest::SetUp();
    WriteRules("B1,1,Inv,2,2,\"A\"\r\nB2,1,Inv,2,2,\"A\"\r\nB3,1,Inv,2,2,\"A\"\r\n");
  }

  std::string Line(std::string_view name, std::string_view message) {
    return Message({"-", name, message});
  }

  // The lines of a base delivered to out/archive.
  std::vector<std::string> DeliveredLines(std::string_view name, const std::string& archive) {
    const fs::path target = out / archive;
    return {Line(name, msg::kArchiveStarted),
            Line(name, msg::kLoading),
            Line(name, msg::kDocuments),
            Message({msg::kDocumentsBefore, "1"}),
            Message({msg::kDocumentsAfter, "1"}),
            Line(name, msg::kCatalogs),
            Message({msg::kCatalogItemsBefore, "2"}),
            Message({msg::kCatalogItemsAfter, "2"}),
            Line(name, msg::kWriteStarted),
            Line(name, msg::kWriteFinished),
            Reason({msg::kDelivered, target.string(), msg::kDeliveredBytes,
                    std::to_string(fs::file_size(target))})};
  }

  bool Holds(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  Launched RunBounded(const LaunchOptions& options = {}) {
    return Launch({exfilter, prefix}, options);
  }

  // Each file the run opens, with an odd file in its place: refused at once, the
  // refusal logged with its reason, and nothing read from or written into it.
  void CheckOddFilesAreRefused(Odd odd) {
    enum class Place { kRuleFile, kBaseList, kSourceArchive, kLog };
    for (Place place : {Place::kRuleFile, Place::kBaseList, Place::kSourceArchive, Place::kLog}) {
      const std::string rules = prefix + "1C_TELK2.dat";
      const std::string bases = prefix + "1C_BASE2.dat";
      const std::string log = prefix + "log.txt";
      const std::string archive = (in / "b1.zip").string();
      fs::remove_all(log);
      fs::remove_all(out / "b2.zip");
      WriteRules("B1,1,Inv,2,2,\"A\"\r\n");
      WriteBases({"1,B1,b1.zip", "1,B2,b2.zip"});
      fs::remove_all(archive);
      MakeArchive(archive, {{"1CV77.DAT", std::string(kExchange)}});
      fs::remove_all(in / "b2.zip");
      MakeArchive((in / "b2.zip").string(), {{"1CV77.DAT", std::string(kExchange)}});
      const std::string path = place == Place::kRuleFile   ? rules
                               : place == Place::kBaseList ? bases
                               : place == Place::kLog      ? log
                                                           : archive;
      SCOPED_TRACE(std::string(Name(odd)) + " as " + path);
      std::string why;
      ASSERT_TRUE(PlaceOdd(path, odd, why)) << why;
      // A reader attached to a FIFO log: it must receive nothing.
      int reader = -1;
      if (place == Place::kLog && odd == Odd::kFifo)
        reader = open(log.c_str(), O_RDONLY | O_NONBLOCK);

      Launched run = RunBounded({.alarmSeconds = 5});

      EXPECT_LT(run.elapsed.count(), 1000);
      EXPECT_EQ(run.signal, 0);
      const std::string reason = Reason({msg::kReasonNotRegularFile, path, ")"});
      std::vector<std::string> lines;
      if (place != Place::kLog)
        lines = Log();
      switch (place) {
        case Place::kRuleFile:
          EXPECT_EQ(run.status, 1);
          EXPECT_EQ(lines,
                    (std::vector<std::string>{std::string(msg::kStart),
                                              std::string(msg::kCannotOpenRuleFile), reason}));
          break;
        case Place::kBaseList:
          EXPECT_EQ(run.status, 1);
          EXPECT_EQ(lines, (std::vector<std::string>{
                               std::string(msg::kStart), std::string(msg::kLoadingRuleFile),
                               std::string(msg::kCannotOpenBaseList), reason}));
          break;
        case Place::kSourceArchive: {
          EXPECT_EQ(run.status, kWithFailures);
          std::vector<std::string> expected = {
              std::string(msg::kStart),           std::string(msg::kLoadingRuleFile),
              std::string(msg::kLoadingBaseList), Line("B1", msg::kArchiveStarted),
              Line("B1", msg::kUnpackFailed),     reason};
          for (std::string& line : DeliveredLines("B2", "b2.zip"))
            expected.push_back(line);
          expected.push_back(Summary(1, 1, 0));
          expected.push_back(std::string(msg::kStop));
          EXPECT_EQ(lines, expected);
          EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip", "b2.zip"}));
          break;
        }
        case Place::kLog:
          // The bases are still processed; the run says on standard error that it has no
          // log.
          EXPECT_EQ(run.status, kWithFailures);
          EXPECT_NE(run.err.find(log), std::string::npos) << run.err;
          EXPECT_EQ(ReadArchive((out / "b2.zip").string()), (Files{{"1CV77.DAT", Filtered()}}));
          EXPECT_FALSE(fs::is_regular_file(log));
          break;
      }
      if (reader >= 0) {
        char byte;
        EXPECT_LE(read(reader, &byte, 1), 0) << "the FIFO log received bytes";
        close(reader);
      }
      fs::remove_all(path);
    }
  }
};

TEST_F(Faults, FifoDirectoryAndSocketInPlaceOfEachFileAreRefusedAtOnce) {
  for (Odd odd : {Odd::kFifo, Odd::kDirectory, Odd::kSocket})
    CheckOddFilesAreRefused(odd);
}

TEST_F(Faults, DeviceNodeInPlaceOfEachFileIsRefusedAtOnce) {
  std::string why;
  if (!PlaceOdd(root / "probe", Odd::kDevice, why))
    GTEST_SKIP() << "device nodes cannot be made here: " << why;
  fs::remove(root / "probe");
  CheckOddFilesAreRefused(Odd::kDevice);
}

// --- Failed bases free their space; leftovers of earlier runs ----------------------------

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
      {msg::kLeftoversRemoved, std::to_string(count), msg::kLeftoversBytes, std::to_string(bytes)});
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
    fs::remove(root / "log.txt");
    fs::remove_all(out);
    fs::create_directory(out);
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
    expected.push_back(Summary(2, 1, 0));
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
  EXPECT_EQ(ReadFile(work / "1CV77.DAT"), Filtered());
  const long long kept = BytesBelow(work);

  // The next run, with space, removes what was kept and delivers.
  ASSERT_TRUE(target.Resize(4 << 20));
  fs::remove(root / "log.txt");
  EXPECT_EQ(RunBounded().status, kCompleted);
  log = Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[3], LeftoversLine(1, kept));
  EXPECT_EQ(ReadArchive((out / "b1.zip").string()),
            (Files{{"1CV77.DAT", Filtered()}, {"noise.bin", noise}}));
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
  ASSERT_EQ(TryHoldDirectory((in / "TEMP0").string(), otherRun), HoldResult::kTaken);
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
  std::string program = WithArchiver("printf '%s\\n' \"$7\" >> \"$(dirname \"$0\")/args\"\nexec " +
                                     archiver + " \"$@\"\n");

  EXPECT_EQ(Launch({program, prefix}).status, kCompleted);

  std::vector<std::string> expected = {std::string(msg::kStart), std::string(msg::kLoadingRuleFile),
                                       std::string(msg::kLoadingBaseList), LeftoversLine(2, 180)};
  for (std::string& line : DeliveredLines("B1", "b1.zip"))
    expected.push_back(line);
  expected.push_back(Summary(1, 0, 0));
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
    const std::string archive = "b" + std::to_string(base) + ".zip";
    MakeArchive((in / archive).string(), {{"1CV77.DAT", LargeExchange(64 << 10)}});
    entries.push_back("1,B" + std::to_string(base) + "," + archive);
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
    Launched first;
    std::thread alongside([&] { first = RunBounded(); });
    Launched second = Launch({exfilter, other.string() + "/"});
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

  EXPECT_EQ(RunBounded().status, kCompleted);

  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[3], LeftoversLine(2, 40));
  EXPECT_EQ(Entries(root / "in-real"), (std::vector<std::string>{"b1.zip"}));
  EXPECT_EQ(Entries(root / "out-real"), (std::vector<std::string>{"b1.zip"}));
  EXPECT_TRUE(fs::is_symlink(in));
  EXPECT_TRUE(fs::is_symlink(out));
}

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
    EXPECT_EQ(ReadArchive(target.string()), (Files{{"1CV77.DAT", Filtered()}}));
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
  Launched whole;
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
    pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execl(exfilter.c_str(), exfilter.c_str(), prefix.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(child, child);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // Every other time the archiver goes down with the run; otherwise it is left running.
    ::kill(kill % 2 == 0 ? -child : child, SIGKILL);
    waitpid(child, nullptr, 0);

    for (const std::string& archive : archives) {
      Files now = ReadArchive((out / archive).string());
      EXPECT_TRUE(now == old || now == delivered[archive]) << archive;
    }
    // The next run delivers everything and leaves nothing behind.
    Launched next = RunBounded();
    EXPECT_EQ(next.status, kCompleted);
    for (const std::string& archive : archives)
      EXPECT_EQ(ReadArchive((out / archive).string()), delivered[archive]) << archive;
    EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip", "b2.7z", "b3.tar.gz"}));
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"b1.zip", "b2.7z", "b3.tar.gz"}));
  }
}

// --- Too little memory -----------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST_F(Faults, OutOfMemoryAbandonsThatBaseOnly) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than these limits allow";
  // 64 MiB of short records needs more than these limits leave once it is read, as a
  // tree; the small bases and the archiver fit in the smallest limit.
  MakeArchive((in / "big.zip").string(), {{"1CV77.DAT", LargeExchange(64 << 20)}});
  MakeArchive((in / "b2.zip").string(), {{"1CV77.DAT", std::string(kExchange)}});
  MakeArchive((in / "b3.zip").string(), {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B2,b2.zip", "1,B1,big.zip", "1,B3,b3.zip"});
  bool treeBuilding = false;
  for (rlim_t mebibytes : {56, 72, 88}) {
    SCOPED_TRACE(std::to_string(mebibytes) + " MiB of address space");
    fs::remove(root / "log.txt");
    fs::remove_all(out);
    fs::create_directory(out);

    Launched run = RunBounded({.addressSpace = mebibytes << 20});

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
    expected.push_back(Summary(2, 1, 0));
    expected.push_back(std::string(msg::kStop));
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"b2.zip", "b3.zip"}));
    EXPECT_EQ(ReadArchive((out / "b3.zip").string()), (Files{{"1CV77.DAT", Filtered()}}));
    // The failed base's work directory is gone, its partial data with it.
    EXPECT_EQ(Entries(in), (std::vector<std::string>{"b2.zip", "b3.zip", "big.zip"}));
  }
  EXPECT_TRUE(treeBuilding) << "no limit let the read through to the tree";
  // With room enough, every base goes through, the archiver on as many threads as the
  // limit affords.
  fs::remove_all(out);
  fs::create_directory(out);
  Launched roomy = RunBounded({.addressSpace = rlim_t{192} << 20});
  EXPECT_EQ(roomy.status, kCompleted) << roomy.err;
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"b2.zip", "b3.zip", "big.zip"}));
}

}  // namespace
