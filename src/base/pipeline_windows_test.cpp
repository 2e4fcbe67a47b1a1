// Whole runs of exfilter.exe, with fake_winrar.exe registered as WinRAR: paths that
// reach the archiver as one argument each, files held open by other programs, the exit
// status, WinRAR's exit codes in the reason line, and one run per prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/warnings.h"
#include "log/messages.h"
#include "platform/directory_lock.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/path_state.h"
#include "platform/process.h"
#include "platform/remove_tree.h"
#include "platform/system_error.h"
#include "run/warning_lines.h"
#include "testing/exchange_fixture.h"
#include "testing/test_support.h"
#include "testing/whole_run.h"
#include "testing/windows_support.h"

namespace {

using testing_support::ArchiverCall;
using testing_support::kCyrillicDirectory;
using testing_support::kCyrillicFile;
using testing_support::LogMessagesFromBytes;
using testing_support::OpenLikeAViewer;
using testing_support::ReadAll;
using testing_support::ReadBytes;
using testing_support::RecordedCalls;
using testing_support::WriteBytes;
using namespace testing_support::exchange;

std::string Text(std::string_view piece) {
  return std::string(piece);
}

std::string Reason(const std::string& text) {
  return "     " + text;
}

std::vector<std::string> Names(const std::string& directory) {
  std::vector<DirEntry> entries;
  ListDirectory(directory, entries);
  std::vector<std::string> names;
  for (const DirEntry& entry : entries)
    names.push_back(entry.name);
  // Sorted so that a comparison does not hang on the order in which the directory is listed. The
  // order is by byte: "TEMP0" comes before "b 1 & 2.rar", since capitals precede small letters,
  // and Cyrillic names come last.
  std::sort(names.begin(), names.end());
  return names;
}

// Sets an environment variable for the length of a test.
struct ScopedEnvironment {
  std::string name;
  // The body uses the member and not the parameter, which has been moved from by then. A process
  // started while the object lives inherits the variable.
  ScopedEnvironment(std::string variable, const std::string& value) : name(std::move(variable)) {
    SetEnvironmentVariableA(name.c_str(), value.c_str());
  }
  // Removes the variable and does not bring back a value it had before.
  ~ScopedEnvironment() { SetEnvironmentVariableA(name.c_str(), nullptr); }
};

class WindowsWholeRun : public testing_support::WholeRunTest {
 protected:
  // Blanks, the command interpreter's special characters and Cyrillic letters in every
  // path the run meets; the prefix ends in a backslash, as a directory prefix does.
  WindowsWholeRun()
      : WholeRunTest("run & 100% ^ " + kCyrillicDirectory + "!",
                     "in (" + kCyrillicDirectory + ") & co", "out %PATH% !x! ^") {}

  // Short names for the base class's strings. The base is constructed before these references are
  // bound, and a value the base sets later is seen through them too.
  const std::string& root = rootDir;
  const std::string& in = inDir;
  const std::string& out = outDir;

  void SetUp() override {
    WholeRunTest::SetUp();
    WriteRules(kRules);
  }

  void MakeArchive(const std::string& archive, std::string_view data) {
    WholeRunTest::MakeArchive(archive, {{"1CV77.DAT", std::string(data)}});
  }

  // The data file inside an archive, extracted by the stand-in.
  std::string DataFileIn(const std::string& archive) { return ReadArchive(archive)["1CV77.DAT"]; }
};

TEST_F(WindowsWholeRun, PathsReachTheArchiverAsOneArgumentEach) {
  const std::string cyrillicArchive = kCyrillicFile + ".rar";  // "Данные.txt.rar"
  MakeArchive(JoinPath(in, "b 1 & 2.rar"), kExchange);
  MakeArchive(JoinPath(in, cyrillicArchive), kExchange);
  WriteBases({"1,B1,b 1 & 2.rar", "1,B1," + cyrillicArchive, "1,B3,missing.rar"});
  RecordedCalls record(temp / "calls");
  // One base after another, so that the calls come in list order.
  ScopedEnvironment oneAtATime("EXFILTER_JOBS", "1");

  EXPECT_EQ(Run(), 2);
  const std::vector<ArchiverCall> calls = record.Calls();

  std::vector<std::string> expected = {Text(msg::kStart), Text(msg::kLoadingRuleFile),
                                       Text(msg::kLoadingBaseList)};
  // The second B1 line and a B3 without rules are worth a warning each.
  ConfigWarning duplicate;
  duplicate.file = duplicate.otherFile = ConfigFileId::kBaseList;
  duplicate.line = 4;
  duplicate.id = WarningId::kEntryDuplicateName;
  duplicate.detail = "B1";
  duplicate.otherLine = 3;
  ConfigWarning withoutRules = duplicate;
  withoutRules.line = 5;
  withoutRules.id = WarningId::kEnabledBaseWithoutRules;
  withoutRules.detail = "B3";
  withoutRules.otherLine = 0;
  expected.push_back("     " + WarningText(duplicate));
  expected.push_back("     " + WarningText(withoutRules));
  for (const std::string& archive : {std::string("b 1 & 2.rar"), cyrillicArchive}) {
    for (const std::string& line : SuccessLines("B1", 1))
      expected.push_back(line);
    expected.push_back(Delivered(JoinPath(out, archive)));
  }
  expected.push_back("-B3" + Text(msg::kArchiveStarted));
  expected.push_back("-B3" + Text(msg::kUnpackFailed));
  expected.push_back(Reason(Text(msg::kReasonArchiveMissing) + JoinPath(in, "missing.rar") +
                            "): " + SystemErrorText({ERROR_FILE_NOT_FOUND})));
  expected.push_back(SummaryLine({2, 1, 0}));
  expected.push_back(Text(msg::kStop));
  EXPECT_EQ(Log(), expected);

  EXPECT_EQ(DataFileIn(JoinPath(out, "b 1 & 2.rar")), kFiltered);
  EXPECT_EQ(DataFileIn(JoinPath(out, cyrillicArchive)), kFiltered);
  // Every work directory was TEMP0, and all are gone, the failed base's too.
  EXPECT_EQ(Names(in), (std::vector<std::string>{"b 1 & 2.rar", cyrillicArchive}));
  EXPECT_EQ(Names(out), (std::vector<std::string>{"b 1 & 2.rar", cyrillicArchive}));

  const std::string work = JoinPath(in, "TEMP0") + "\\";
  const std::string packed = JoinPath(JoinPath(out, ".exfilter-tmp0"), "b 1 & 2.rar");
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].arguments,
            (std::vector<std::string>{"e", "-y", "-ibck", "-o+", "-p-", JoinPath(in, "b 1 & 2.rar"),
                                      "*.*", work}));
  EXPECT_EQ(calls[1].arguments,
            (std::vector<std::string>{"a", "-y", "-ibck", "-ep", "-df", "-p-", packed, work}));
  EXPECT_EQ(calls[4].arguments,
            (std::vector<std::string>{"e", "-y", "-ibck", "-o+", "-p-", JoinPath(in, "missing.rar"),
                                      "*.*", work}));
  for (const ArchiverCall& call : calls)
    EXPECT_EQ(call.streams, "null");
}

TEST_F(WindowsWholeRun, ReadersHoldingTheFilesOpenDoNotStopTheRun) {
  MakeArchive(JoinPath(in, "b1.rar"), kExchange);
  WriteBases({"1,B1,b1.rar"});
  ASSERT_TRUE(WriteBytes(JoinPath(root, "log.txt"), ""));
  const std::vector<std::string> held = {JoinPath(root, "log.txt"), JoinPath(root, "1C_TELK2.dat"),
                                         JoinPath(root, "1C_BASE2.dat")};
  std::vector<HANDLE> viewers;
  for (const std::string& path : held) {
    viewers.push_back(OpenLikeAViewer(path));
    ASSERT_NE(viewers.back(), INVALID_HANDLE_VALUE) << path;
  }

  EXPECT_EQ(Run(), 0);

  std::vector<std::string> expected = {Text(msg::kStart), Text(msg::kLoadingRuleFile),
                                       Text(msg::kLoadingBaseList)};
  for (const std::string& line : SuccessLines("B1", 1))
    expected.push_back(line);
  expected.push_back(Delivered(JoinPath(out, "b1.rar")));
  expected.push_back(SummaryLine({1, 0, 0}));
  expected.push_back(Text(msg::kStop));
  EXPECT_EQ(LogMessagesFromBytes(ReadAll(viewers[0])), expected);
  EXPECT_EQ(DataFileIn(JoinPath(out, "b1.rar")), kFiltered);
  for (HANDLE viewer : viewers)
    CloseHandle(viewer);
}

TEST_F(WindowsWholeRun, AnOldTargetHeldOpenByAConsumerStaysWhole) {
  MakeArchive(JoinPath(in, "b1.rar"), kExchange);
  WriteBases({"1,B1,b1.rar"});
  ASSERT_TRUE(WriteBytes(JoinPath(out, "b1.rar"), "old"));
  // A consumer reading the old archive without sharing its deletion: the new one
  // cannot take its name, so the run reports the packing as failed.
  HANDLE consumer = CreateFileA(JoinPath(out, "b1.rar").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(consumer, INVALID_HANDLE_VALUE);

  EXPECT_EQ(Run(), 2);

  // Closed before the first ASSERT below, which leaves the test at once when it fails and would
  // otherwise leave the handle open.
  CloseHandle(consumer);
  std::vector<std::string> log = Log();
  // The last four lines are the failure, its reason, the summary and the stop line. With fewer
  // than four, log.size() - 4 would wrap around to a huge index.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[log.size() - 4], "-B1" + Text(msg::kPackFailed));
  // The start and the end of the reason are checked separately, because the system's own error
  // text stands between them and is not fixed here.
  EXPECT_TRUE(log[log.size() - 3].starts_with(
      Reason(Text(msg::kReasonNotReplaced) + JoinPath(out, "b1.rar") + "): ")))
      << log[log.size() - 3];
  EXPECT_TRUE(
      log[log.size() - 3].ends_with(Text(msg::kReasonWorkKept) + JoinPath(in, "TEMP0") + "\\)"))
      << log[log.size() - 3];
  EXPECT_EQ(ReadBytes(JoinPath(out, "b1.rar")), "old");
  EXPECT_EQ(Names(out), (std::vector<std::string>{"b1.rar"}));
}

TEST_F(WindowsWholeRun, LeftoversAreRemovedAndAHeldWorkDirectoryIsPassedOver) {
  // Leftovers of a killed run: a work directory and a temporary place.
  const std::string leftover = JoinPath(in, "TEMP3");
  ASSERT_EQ(CreateNewDirectory(leftover), CreateDirResult::kCreated);
  ASSERT_TRUE(WriteBytes(JoinPath(leftover, "1CV77.DAT"), std::string(100, 'd')));
  const std::string place = JoinPath(out, ".exfilter-tmp2");
  ASSERT_EQ(CreateNewDirectory(place), CreateDirResult::kCreated);
  ASSERT_TRUE(WriteBytes(JoinPath(place, "b1.rar"), std::string(20, 'z')));
  // A work directory that a live run holds, and names that are never touched.
  const std::string busy = JoinPath(in, "TEMP0");
  ASSERT_EQ(CreateNewDirectory(busy), CreateDirResult::kCreated);
  HeldDirectory otherRun;
  ASSERT_EQ(TryHoldDirectory(busy, otherRun), LockResult::kTaken);
  ASSERT_TRUE(WriteBytes(JoinPath(in, "TEMP7"), "a file"));
  ASSERT_EQ(CreateNewDirectory(JoinPath(in, "TEMP01")), CreateDirResult::kCreated);
  MakeArchive(JoinPath(in, "b1.rar"), kExchange);
  WriteBases({"1,B1,b1.rar"});
  RecordedCalls record(temp / "calls");

  EXPECT_EQ(Run(), 0);

  std::vector<std::string> expected = {
      Text(msg::kStart), Text(msg::kLoadingRuleFile), Text(msg::kLoadingBaseList),
      Reason(Text(msg::kLeftoversRemoved) + "2" + Text(msg::kBytes) + "120")};
  for (const std::string& line : SuccessLines("B1", 1))
    expected.push_back(line);
  expected.push_back(Delivered(JoinPath(out, "b1.rar")));
  expected.push_back(SummaryLine({1, 0, 0}));
  expected.push_back(Text(msg::kStop));
  EXPECT_EQ(Log(), expected);
  const std::vector<ArchiverCall> calls = record.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].arguments.back(), JoinPath(in, "TEMP1") + "\\");
  EXPECT_EQ(Names(in), (std::vector<std::string>{"TEMP0", "TEMP01", "TEMP7", "b1.rar"}));
  EXPECT_EQ(Names(out), (std::vector<std::string>{"b1.rar"}));
}

// WinRAR's exit codes are named in the reason line by their documented meanings; a
// warning is a failure too.
TEST_F(WindowsWholeRun, ArchiverExitCodesAreNamed) {
  struct Case {
    int code;
    std::string meaning;  // with its comma; empty for a code without one
  };
  const std::vector<Case> cases = {
      {1, ", " + Text(msg::kWinRarWarning)},
      {2, ", " + Text(msg::kWinRarFatal)},
      {3, ", " + Text(msg::kWinRarCrc)},
      {10, ", " + Text(msg::kWinRarNoFiles)},
      {11, ", " + Text(msg::kWinRarPassword)},
      {255, ", " + Text(msg::kWinRarStopped)},
      {42, ""},
  };
  MakeArchive(JoinPath(in, "b1.rar"), kExchange);
  WriteBases({"1,B1,b1.rar"});
  ScopedEnvironment error("FAKE_WINRAR_ERROR", "first line\r\nsecond line\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ScopedEnvironment exit("FAKE_WINRAR_EXIT", std::to_string(c.code));
    DeleteFileA(JoinPath(root, "log.txt").c_str());

    EXPECT_EQ(Run(), 2);

    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[4], "-B1" + Text(msg::kUnpackFailed));
    EXPECT_EQ(log[5], Reason(Text(msg::kReasonArchiverCode) + std::to_string(c.code) + c.meaning +
                             " (" + JoinPath(in, "b1.rar") + "): first line"));
    EXPECT_EQ(log[6], SummaryLine({0, 1, 0}));
  }
}

// Six bases, three at a time, each with a WinRAR process of its own under the job
// object, against one at a time: the same log line by line (time stamps and work
// directory numbers aside), the same targets, the same exit status.
TEST_F(WindowsWholeRun, SixBasesThreeAtATimeLogAsOneAfterAnother) {
  std::string rules;
  std::vector<std::string> bases;
  for (int n = 1; n <= 6; ++n) {
    const std::string name = "B" + std::to_string(n);
    rules += name + ",1,Inv,2,2,\"A\"\r\n";
    bases.push_back("1," + name + "," + name + ".zip");
    // The fourth base's archive is missing: a failure among bases that go through.
    if (n != 4)
      MakeArchive(JoinPath(in, name + ".zip"), kExchange);
  }
  WriteRules(rules);
  WriteBases(bases);
  const auto withoutWorkNumbers = [](std::vector<std::string> lines) {
    for (std::string& line : lines) {
      for (std::size_t at = line.find("TEMP"); at != std::string::npos;
           at = line.find("TEMP", at + 4)) {
        std::size_t end = at + 4;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9')
          ++end;
        line.replace(at + 4, end - at - 4, "#");
      }
    }
    return lines;
  };
  std::vector<std::string> firstLog;
  std::vector<std::string> firstData;
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("EXFILTER_JOBS=") + jobs);
    DeleteFileA(JoinPath(root, "log.txt").c_str());
    for (int n = 1; n <= 6; ++n)
      DeleteFileA(JoinPath(out, "B" + std::to_string(n) + ".zip").c_str());
    int status = 0;
    {
      ScopedEnvironment atOnce("EXFILTER_JOBS", jobs);
      status = Run();
    }

    EXPECT_EQ(status, 2);
    const std::vector<std::string> log = withoutWorkNumbers(Log());
    std::vector<std::string> data;
    for (int n : {1, 2, 3, 5, 6})
      data.push_back(DataFileIn(JoinPath(out, "B" + std::to_string(n) + ".zip")));
    EXPECT_EQ(Names(out),
              (std::vector<std::string>{"B1.zip", "B2.zip", "B3.zip", "B5.zip", "B6.zip"}));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], SummaryLine({5, 1, 0}));
    if (firstLog.empty()) {
      firstLog = log;
      firstData = data;
      EXPECT_EQ(data[0], std::string(kFiltered));
    } else {
      EXPECT_EQ(log, firstLog);
      EXPECT_EQ(data, firstData);
    }
  }
}

TEST_F(WindowsWholeRun, ExitStatusOfAStoppedRun) {
  DeleteFileA(JoinPath(root, "1C_TELK2.dat").c_str());
  EXPECT_EQ(Run(), 1);
  std::vector<std::string> log = Log();
  // A run stopped here logs its start, the failure and the reason, with neither a summary nor a
  // stop line.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1], Text(msg::kNoRuleFile));
  EXPECT_EQ(log[2], Reason(Text(msg::kReasonFileMissing) + JoinPath(root, "1C_TELK2.dat") +
                           "): " + SystemErrorText({ERROR_FILE_NOT_FOUND})));
}

// Two exfilter.exe on one prefix: the second is refused while the first holds it.
TEST_F(WindowsWholeRun, SecondRunOnTheSamePrefixIsRefused) {
  MakeArchive(JoinPath(in, "b1.rar"), kExchange);
  WriteBases({"1,B1,b1.rar"});
  const std::string release = temp / "release";
  ScopedEnvironment hold("FAKE_WINRAR_HOLD", release);

  testing_support::StartedProgram first({exfilter, prefix});
  ASSERT_NE(first.process, nullptr);
  EXPECT_TRUE(testing_support::WaitForFile(release + ".started"));

  EXPECT_EQ(Run(), 1);

  ASSERT_TRUE(WriteBytes(release, ""));
  EXPECT_EQ(first.Wait(30000), 0);

  std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), Text(msg::kAnotherRunHolds)), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), Text(msg::kStart)), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), SummaryLine({1, 0, 0})), 1);
  EXPECT_EQ(DataFileIn(JoinPath(out, "b1.rar")), kFiltered);
}

// The process id that the stand-in writes into FILE.started, once it is there.
DWORD StartedId(const std::string& started) {
  for (int tries = 0; tries < 500; ++tries) {
    std::string id = ReadBytes(started);
    if (!id.empty())
      return static_cast<DWORD>(std::stoul(id));
    Sleep(20);
  }
  return 0;
}

// Whether the process of that id has ended (or was never there), within timeoutMs.
bool ProcessEnds(DWORD id, DWORD timeoutMs) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr)
    return true;
  bool ended = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// The stand-in WinRAR goes down with exfilter.exe, killed while the archiver waits; the
// next run delivers.
TEST_F(WindowsWholeRun, TheArchiverDiesWithAKilledRun) {
  MakeArchive(JoinPath(in, "b1.rar"), kExchange);
  WriteBases({"1,B1,b1.rar"});
  const std::string release = temp / "release";
  {
    ScopedEnvironment hold("FAKE_WINRAR_HOLD", release);
    testing_support::StartedProgram run({exfilter, prefix});
    ASSERT_NE(run.process, nullptr);
    ASSERT_TRUE(testing_support::WaitForFile(release + ".started"));
    const DWORD id = StartedId(release + ".started");
    ASSERT_NE(id, 0u);
    ASSERT_FALSE(ProcessEnds(id, 0));
    ASSERT_TRUE(TerminateProcess(run.process, 9));
    // Its held work directory is free only once the killed run has ended.
    WaitForSingleObject(run.process, 5000);
    EXPECT_TRUE(ProcessEnds(id, 5000));
  }
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(DataFileIn(JoinPath(out, "b1.rar")), kFiltered);
  EXPECT_EQ(Names(in), (std::vector<std::string>{"b1.rar"}));
}

// Ctrl-Break on the console of a run whose archiver waits: the archiver is killed, the
// work directory removed, and the run ends at once with its interruption line. Skipped
// where the test has no console to send it on.
TEST_F(WindowsWholeRun, ConsoleBreakStopsTheRun) {
  MakeArchive(JoinPath(in, "b1.rar"), kExchange);
  WriteBases({"1,B1,b1.rar"});
  const std::string never = temp / "never";
  ScopedEnvironment hold("FAKE_WINRAR_HOLD", never);
  // A console that the run shares, made for the test where it has none; the test's own
  // standard handles stay where they were.
  const HANDLE standard[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                             GetStdHandle(STD_ERROR_HANDLE)};
  const bool madeConsole = AllocConsole() != 0;
  SetStdHandle(STD_INPUT_HANDLE, standard[0]);
  SetStdHandle(STD_OUTPUT_HANDLE, standard[1]);
  SetStdHandle(STD_ERROR_HANDLE, standard[2]);
  struct ConsoleFreer {
    bool made;
    ~ConsoleFreer() {
      if (made)
        FreeConsole();
    }
  } freer{madeConsole};
  std::string commandLine = BuildCommandLine({exfilter, prefix});
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                             CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &started));
  CloseHandle(started.hThread);
  const DWORD id = StartedId(never + ".started");
  ASSERT_NE(id, 0u);
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, started.dwProcessId)) {
    const DWORD error = GetLastError();
    TerminateProcess(started.hProcess, 9);
    CloseHandle(started.hProcess);
    GTEST_SKIP() << "no console to send Ctrl-Break on (error " << error << ")";
  }
  const bool ended = WaitForSingleObject(started.hProcess, 5000) == WAIT_OBJECT_0;
  DWORD status = 0;
  GetExitCodeProcess(started.hProcess, &status);
  if (!ended)
    TerminateProcess(started.hProcess, 9);
  CloseHandle(started.hProcess);
  ASSERT_TRUE(ended);
  EXPECT_EQ(status, 1u);
  EXPECT_TRUE(ProcessEnds(id, 0));
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[log.size() - 4], "-B1" + Text(msg::kArchiveStarted));
  EXPECT_EQ(log[log.size() - 3], Text(msg::kInterrupted) + "CTRL_BREAK_EVENT");
  EXPECT_EQ(log[log.size() - 2], SummaryLine({0, 0, 0}));
  EXPECT_EQ(log[log.size() - 1], Text(msg::kStop));
  EXPECT_EQ(Names(in), (std::vector<std::string>{"b1.rar"}));
  EXPECT_EQ(Names(out), (std::vector<std::string>{}));
}

// An archiver that never ends is killed at the limit that EXFILTER_ARCHIVER_SECONDS
// sets; that base fails, the next is delivered.
TEST_F(WindowsWholeRun, AnArchiverPastItsTimeLimitIsKilled) {
  MakeArchive(JoinPath(in, "b1.rar"), kExchange);
  MakeArchive(JoinPath(in, "b2.rar"), kExchange);
  WriteBases({"1,B1,b1.rar", "1,B2,b2.rar"});
  const std::string never = temp / "never";
  ScopedEnvironment limit("EXFILTER_ARCHIVER_SECONDS", "3");
  // One base after another: the second base's archiver starts once the first is gone.
  ScopedEnvironment oneAtATime("EXFILTER_JOBS", "1");
  {
    ScopedEnvironment hold("FAKE_WINRAR_HOLD", never);
    // Only the first base's archiver waits: the second starts once the first is gone.
    testing_support::StartedProgram run({exfilter, prefix});
    ASSERT_NE(run.process, nullptr);
    ASSERT_TRUE(testing_support::WaitForFile(never + ".started"));
    const DWORD id = StartedId(never + ".started");
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(ProcessEnds(id, 10000));
    ASSERT_TRUE(WriteBytes(never, ""));  // the second base's call goes through
    EXPECT_EQ(run.Wait(30000), 2);
  }
  std::vector<std::string> log = Log();
  auto failure = std::find(log.begin(), log.end(), "-B1" + Text(msg::kUnpackFailed));
  ASSERT_NE(failure, log.end());
  ASSERT_NE(failure + 1, log.end());
  EXPECT_EQ(failure[1], Reason(Text(msg::kReasonArchiverTimedOut) + "3" +
                               Text(msg::kReasonSeconds) + JoinPath(in, "b1.rar") + ")"));
  EXPECT_EQ(log[log.size() - 2], SummaryLine({1, 1, 0}));
  EXPECT_EQ(DataFileIn(JoinPath(out, "b2.rar")), RewrittenOnly());  // B2 has no rules
  EXPECT_EQ(Names(in), (std::vector<std::string>{"b1.rar", "b2.rar"}));
}

TEST(WindowsVersionResource, ExfilterExeCarriesTheVersion) {
  const std::string program = testing_support::BuildProgram("exfilter");
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(program.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, size, info.data()));
  char* text = nullptr;
  UINT length = 0;
  // The returned pointer leads into info, so the buffer must outlive its use.
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904b0\\ProductVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::string(text), EXFILTER_VERSION);
  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // The fixed version packs 16-bit numbers in pairs: 1.4.2 is stored as 0x00010004 and 0x00020000.
  // The fourth number is not compared, so EXFILTER_VERSION must be three plain numbers.
  const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, EXFILTER_VERSION);
}

}  // namespace
