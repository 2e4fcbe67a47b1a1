// Whole runs of build/bin/exfilter over a prefix in a temporary directory, with real
// archives made and read by exarc.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "config/warnings.h"
#include "log/messages.h"
#include "platform/cp1251.h"
#include "platform/directory_lock.h"
#include "platform/process.h"
#include "run/warning_lines.h"
#include "testing/exchange_fixture.h"
#include "testing/test_support.h"
#include "testing/whole_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Files;
using testing_support::LogMessages;
using testing_support::Message;
using testing_support::ReadFile;
using testing_support::RunSystemText;
using testing_support::WriteFile;
using namespace testing_support::exchange;

// "TEXT(PATH): the system's text for errnum" as a reason line.
std::string SystemReason(std::string_view text, const fs::path& path, int errnum) {
  return Reason({text, path.string(), "): ", RunSystemText(errnum)});
}

std::string WorkKept(const fs::path& workDirectory) {
  return Message({msg::kReasonWorkKept, workDirectory.string(), "/)"});
}

// A configuration warning's log line about the base list.
std::string BaseListWarning(int line, WarningId id, std::string detail, int otherLine = 0) {
  ConfigWarning warning;
  warning.file = warning.otherFile = ConfigFileId::kBaseList;
  warning.line = line;
  warning.id = id;
  warning.detail = std::move(detail);
  warning.otherLine = otherLine;
  return "     " + WarningText(warning);
}

std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  if (!fs::exists(directory))
    return names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The shared whole-run fixture, with its directories as paths for the checks of the
// file system, and the rules of kRules.
class WholeRun : public testing_support::WholeRunTest {
 protected:
  using WholeRunTest::WholeRunTest;

  fs::path root = rootDir;
  fs::path in = inDir;
  fs::path out = outDir;
  const std::string& exarc = archiver;

  void SetUp() override {
    WholeRunTest::SetUp();
    WriteRules(kRules);
  }
};

TEST_F(WholeRun, SeveralBasesEachInTheirFormat) {
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  MakeArchive(in / "b2.tar.gz", {{"1CV77.DAT", std::string(kExchange)}});
  MakeArchive(in / "b3.7z", {{"1CV77.DAT", std::string(kExchange)}});
  MakeArchive(in / "b4.tar", {{"1CV77.DAT", std::string(kExchange)}});
  WriteFile(root / "1C_TELK2.dat", "B1,1,Inv,2,2,\"A\"\r\nB3,1,Inv,2,2,\"A\"\r\n");
  WriteBases({"1,B1,b1.zip", "1,B2,b2.tar.gz", "0,B9,b4.tar", "1,B3,b3.7z"});

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(Log(),
            Framed(Concat({DeliveredLines("B1", 1, out / "b1.zip"),
                           DeliveredLines("B2", 2, out / "b2.tar.gz"),
                           DeliveredLines("B3", 1, out / "b3.7z")}),
                   {3, 0, 1}, {BaseListWarning(4, WarningId::kEnabledBaseWithoutRules, "B2")}));
  EXPECT_EQ(ReadArchive(out / "b1.zip"), (Files{{"1CV77.DAT", std::string(kFiltered)}}));
  EXPECT_EQ(ReadArchive(out / "b2.tar.gz"), (Files{{"1CV77.DAT", RewrittenOnly()}}));
  EXPECT_EQ(ReadArchive(out / "b3.7z"), (Files{{"1CV77.DAT", std::string(kFiltered)}}));
  // Work directories are gone, the source archives stay, nothing else is left behind.
  EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip", "b2.tar.gz", "b3.7z", "b4.tar"}));
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"b1.zip", "b2.tar.gz", "b3.7z"}));
}

TEST_F(WholeRun, ReplacesTheTargetAndRepacksOtherFilesUnchanged) {
  const std::string other = "other bytes\r\n\x1a\xff lone\r cr";
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}, {"notes.txt", other}});
  WriteFile(out / "b1.zip", "the old archive");
  WriteBases({"1,B1,b1.zip"});

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(Log(), Framed(DeliveredLines("B1", 1, out / "b1.zip"), {1, 0, 0}));
  EXPECT_EQ(ReadArchive(out / "b1.zip"),
            (Files{{"1CV77.DAT", std::string(kFiltered)}, {"notes.txt", other}}));
}

TEST_F(WholeRun, RewritesLineEndsAsCrLf) {
  // A data file with LF line ends, and one all on one line.
  std::string lf(kExchange);
  std::erase(lf, '\r');
  std::string oneLine = lf;
  std::erase(oneLine, '\n');
  MakeArchive(in / "lf.zip", {{"1CV77.DAT", lf}});
  MakeArchive(in / "one.zip", {{"1CV77.DAT", oneLine}});
  WriteFile(root / "1C_TELK2.dat", "");
  WriteBases({"1,B1,lf.zip", "1,B2,one.zip"});

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(ReadArchive(out / "lf.zip"), (Files{{"1CV77.DAT", RewrittenOnly()}}));
  EXPECT_EQ(ReadArchive(out / "one.zip"), (Files{{"1CV77.DAT", RewrittenOnly()}}));
}

TEST_F(WholeRun, DataFileNames) {
  struct Case {
    Files archive;
    Files expected;
    int status = 0;
  };
  const std::string data(kExchange);
  const std::string filtered(kFiltered);
  const std::vector<Case> cases = {
      {{{"1Cv77Chs.dat", data}}, {{"1Cv77Chs.dat", filtered}}},
      // Both names: only 1CV77.DAT is filtered, the other is packed unchanged, with a
      // warning that makes the run end in doubt.
      {{{"1CV77.DAT", data}, {"1Cv77Chs.dat", data}},
       {{"1CV77.DAT", filtered}, {"1Cv77Chs.dat", data}},
       3},
      // Letter case does not matter; the file keeps its own name.
      {{{"1cv77.dat", data}}, {{"1cv77.dat", filtered}}},
      {{{"1CV77CHS.DAT", data}}, {{"1CV77CHS.DAT", filtered}}},
  };
  for (const Case& c : cases) {
    fs::remove(out / "b1.zip");
    fs::remove(in / "b1.zip");
    MakeArchive(in / "b1.zip", c.archive);
    WriteBases({"1,B1,b1.zip"});
    EXPECT_EQ(Run(), c.status);
    EXPECT_EQ(ReadArchive(out / "b1.zip"), c.expected) << c.archive.begin()->first;
  }
}

TEST_F(WholeRun, NoDataFileAbandonsTheBaseAndFreesItsWorkDirectory) {
  MakeArchive(in / "empty.zip", {{"readme.txt", "no data here"}});
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  WriteFile(out / "empty.zip", "old");
  WriteBases({"1,B0,empty.zip", "1,B0,missing.zip", "1,B1,b1.zip"});
  std::string exfilterWithArchiver = WithArchiver(
      "printf '%s\\n' \"$7\" >> \"$(dirname \"$0\")/args\"\nexec " + exarc + " \"$@\"\n");

  // One base after another: bases at once would each take a work directory of their own.
  setenv("EXFILTER_JOBS", "1", 1);
  EXPECT_EQ(Run(exfilterWithArchiver), 2);
  unsetenv("EXFILTER_JOBS");

  EXPECT_EQ(Log(),
            Framed(Concat({{Line("B0", msg::kArchiveStarted), Line("B0", msg::kUnpackFailed),
                            Reason({msg::kReasonNoDataFile, (in / "empty.zip").string(), ")"}),
                            Line("B0", msg::kArchiveStarted), Line("B0", msg::kUnpackFailed),
                            SystemReason(msg::kReasonArchiveMissing, in / "missing.zip", ENOENT)},
                           DeliveredLines("B1", 1, out / "b1.zip")}),
                   {1, 2, 0},
                   {BaseListWarning(4, WarningId::kEntryDuplicateName, "B0", 3),
                    BaseListWarning(3, WarningId::kEnabledBaseWithoutRules, "B0"),
                    BaseListWarning(4, WarningId::kEnabledBaseWithoutRules, "B0")}));
  // The failed bases removed their work directories, with what was extracted (the
  // source archive still holds it), so every base worked in TEMP0.
  const std::string work = (in / "TEMP0").string() + "/";
  EXPECT_EQ(ReadFile(root / "bin" / "args"), work + "\n" + work + "\n" + work + "\n" + work + "\n");
  EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip", "empty.zip"}));
  EXPECT_EQ(ReadFile(out / "empty.zip"), "old");
}

TEST_F(WholeRun, TakenWorkDirectoryNamesArePassedOver) {
  // A file of that name, and a work directory that another live run holds.
  WriteFile(in / "TEMP0", "a file");
  fs::create_directory(in / "TEMP1");
  WriteFile(in / "TEMP1" / "kept", "x");
  HeldDirectory otherRun;
  ASSERT_EQ(TryHoldDirectory((in / "TEMP1").string(), otherRun), LockResult::kTaken);
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,b1.zip"});
  std::string exfilterWithArchiver = WithArchiver(
      "printf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/args\"\nexec " + exarc + " \"$@\"\n");

  EXPECT_EQ(Run(exfilterWithArchiver), 0);

  EXPECT_EQ(Log(), Framed(DeliveredLines("B1", 1, out / "b1.zip"), {1, 0, 0}));
  EXPECT_EQ(ReadFile(in / "TEMP0"), "a file");
  EXPECT_EQ(ReadFile(in / "TEMP1" / "kept"), "x");
  EXPECT_FALSE(fs::exists(in / "TEMP2"));
  // The archiver got exactly these words, the work directory with its final separator.
  const std::string work = (in / "TEMP2").string() + "/";
  const std::string temporary = (out / ".exfilter-tmp0" / "b1.zip").string();
  EXPECT_EQ(ReadFile(root / "bin" / "args"),
            "e\n-y\n-ibck\n-o+\n" + (in / "b1.zip").string() + "\n*.*\n" + work + "\n" +
                "a\n-y\n-ibck\n-ep\n-df\n" + temporary + "\n" + work + "\n");
}

// Every directory of the run under a name that a command interpreter would act on.
class WholeRunWithShellCharacters : public WholeRun {
 protected:
  WholeRunWithShellCharacters()
      : WholeRun("run", "in dir; $(touch PWNED) 'q\" & `touch PWNED2` |x", "out *?[a] $HOME") {}
};

TEST_F(WholeRunWithShellCharacters, PathsAreNeverInterpreted) {
  const std::string archive = "a b;$(touch PWNED3)&'\"`.zip";
  MakeArchive(in / archive, {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1," + archive});

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(Log(), Framed(DeliveredLines("B1", 1, out / archive), {1, 0, 0}));
  EXPECT_EQ(ReadArchive(out / archive), (Files{{"1CV77.DAT", std::string(kFiltered)}}));
  for (const char* planted : {"PWNED", "PWNED2", "PWNED3"}) {
    EXPECT_FALSE(fs::exists(root / planted)) << planted;
    EXPECT_FALSE(fs::exists(fs::current_path() / planted)) << planted;
  }
}

TEST_F(WholeRun, DamagedArchiveIsAnUnpackingFailure) {
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  std::string bytes = ReadFile(in / "b1.zip");
  WriteFile(in / "b1.zip", bytes.substr(0, bytes.size() / 2));
  WriteFile(out / "b1.zip", "old");
  WriteBases({"1,B1,b1.zip"});

  EXPECT_EQ(Run(), 2);

  // exarc's one line on standard error follows the exit code.
  const std::string reason = Message({msg::kReasonArchiverCode, "1 (", (in / "b1.zip").string(),
                                      "): exarc: ", (in / "b1.zip").string(), ": "});
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 8u);
  EXPECT_TRUE(log[5].starts_with("     " + reason)) << log[5];
  EXPECT_GT(log[5].size(), reason.size() + 5 + 2) << "exarc's own words";
  log[5] = "(reason)";
  EXPECT_EQ(log,
            Framed({Line("B1", msg::kArchiveStarted), Line("B1", msg::kUnpackFailed), "(reason)"},
                   {0, 1, 0}));
  // Whatever was extracted before the damage went with the work directory.
  EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip"}));
  EXPECT_EQ(ReadFile(out / "b1.zip"), "old");
}

// A complete data file of about 4 MB, one document a line.
std::string LargeDocuments() {
  std::string text = "{\"HDR\",\r\n{\"Documents\",\r\n";
  while (text.size() < (4 << 20))
    text += "{Inv,\r\n{\"1\",\"A\",\"2026-12-22\"}},\r\n";
  return text + "{Inv,\r\n{\"last\",\"A\"}}}}\r\n";
}

TEST_F(WholeRun, DataFileThatIsNotOneCompleteBraceText) {
  const fs::path dataPath = in / "TEMP0" / "1CV77.DAT";
  const std::string closed = " (" + dataPath.string() + ")";
  const std::string path = dataPath.string() + ")";
  const std::vector<std::pair<std::string, std::string>> broken = {
      // input ends inside open lists
      {"{\"HDR\",\r\n{\"Documents\",\r\n{Inv,\r\n", Reason({msg::kReasonOpenLists, "3", closed})},
      // a "}" with no list open
      {"{\"HDR\"}}\r\n", Reason({msg::kReasonUnmatchedClose, path})},
      // nothing at all
      {"", Reason({msg::kReasonNoOuterList, path})},
      {"no braces at all\r\n", Reason({msg::kReasonNoOuterList, path})},
      // the root list does not begin with a text item
      {"{{\"Documents\",{Inv}}}\r\n", Reason({msg::kReasonRootNotText, path})},
      // an empty root list
      {"{}\r\n", Reason({msg::kReasonRootNotText, path})},
      // the fault at the very end of a file of several chunks: nothing is written
      {LargeDocuments() + "}\r\n", Reason({msg::kReasonUnmatchedClose, path})},
      {LargeDocuments().substr(0, LargeDocuments().size() - 3),
       Reason({msg::kReasonOpenLists, "1", closed})},
  };
  for (const auto& [data, reason] : broken) {
    fs::remove_all(in);
    fs::create_directory(in);
    fs::remove(root / "log.txt");
    MakeArchive(in / "b1.zip", {{"1CV77.DAT", data}});
    WriteFile(out / "b1.zip", "old");
    WriteBases({"1,B1,b1.zip"});

    EXPECT_EQ(Run(), 2);

    EXPECT_EQ(Log(), Framed({Line("B1", msg::kArchiveStarted), Line("B1", msg::kLoading),
                             PathLine("B1", msg::kDataFormatFailed, dataPath), reason},
                            {0, 1, 0}))
        << data.substr(0, 100);
    EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip"})) << data.substr(0, 100);
    EXPECT_EQ(ReadFile(out / "b1.zip"), "old");
  }
}

TEST_F(WholeRun, WorkDirectoryThatCannotBeCreated) {
  WriteBases({"1,B1,b1.zip"});
  fs::remove_all(in);  // the source directory is missing

  EXPECT_EQ(Run(), 2);

  EXPECT_EQ(Log(),
            Framed({Line("B1", msg::kArchiveStarted),
                    PathLine("B1", msg::kWorkDirFailed, in.string() + "/TEMP0/"),
                    SystemReason(msg::kReasonWorkDirNotMade, in.string() + "/TEMP0/", ENOENT)},
                   {0, 1, 0}));
}

TEST_F(WholeRun, MissingTargetDirectoryIsAPackingFailure) {
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,b1.zip"});
  fs::remove_all(out);

  EXPECT_EQ(Run(), 2);

  EXPECT_EQ(Log(), Framed(Concat({SuccessLines("B1", 1),
                                  {Line("B1", msg::kPackFailed),
                                   SystemReason(msg::kReasonTargetDirMissing, out, ENOENT) +
                                       WorkKept(in / "TEMP0")}}),
                          {0, 1, 0}));
  EXPECT_FALSE(fs::exists(out));  // not created
  // The work directory stays, with the rewritten data file.
  EXPECT_EQ(ReadFile(in / "TEMP0" / "1CV77.DAT"), kFiltered);
}

TEST_F(WholeRun, FailedPackingLeavesTheOldTargetAndNoTemporaryPlace) {
  struct Case {
    const char* what;
    std::string packCommand;  // what the stand-in archiver does for "a"
    std::string reason;
  };
  const std::string packed = (out / ".exfilter-tmp0" / "b1.zip").string();
  const std::string target = (out / "b1.zip").string();
  const std::vector<Case> cases = {
      {"archiver fails after writing",
       "echo half > \"$6\"; echo 'no room' >&2; echo second >&2; exit 3",
       Reason({msg::kReasonArchiverCode, "3 (", target, "): no room"})},
      {"archiver fails without a word", "exit 4",
       Reason({msg::kReasonArchiverCode, "4 (", target, ")"})},
      {"archiver reports success but writes nothing", "exit 0",
       Reason({msg::kReasonNoArchiveMade, packed, ")"})},
      {"archiver ended by a signal", "kill -9 $$",
       Reason({msg::kReasonArchiverSignal, "9 (", target, ")"})},
  };
  for (const Case& c : cases) {
    fs::remove_all(root / "bin");
    fs::remove_all(in);
    fs::create_directory(in);
    fs::remove(root / "log.txt");
    MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
    WriteFile(out / "b1.zip", "old");
    WriteBases({"1,B1,b1.zip"});
    std::string program = WithArchiver("if [ \"$1\" = a ]; then " + c.packCommand + "; fi\nexec " +
                                       exarc + " \"$@\"\n");

    EXPECT_EQ(Run(program), 2);

    EXPECT_EQ(Log(),
              Framed(Concat({SuccessLines("B1", 1),
                             {Line("B1", msg::kPackFailed), c.reason + WorkKept(in / "TEMP0")}}),
                     {0, 1, 0}))
        << c.what;
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"b1.zip"})) << c.what;
    EXPECT_EQ(ReadFile(out / "b1.zip"), "old") << c.what;
    EXPECT_TRUE(fs::exists(in / "TEMP0" / "1CV77.DAT")) << c.what;
  }
}

TEST_F(WholeRun, TargetThatCannotBeReplacedKeepsTheWorkDirectoryFiles) {
  // The archive is packed, but a directory holds the target's name: the move fails
  // after the archiver has deleted the packed files from the work directory.
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  fs::create_directory(out / "b1.zip");
  WriteFile(out / "b1.zip" / "inside", "x");
  WriteBases({"1,B1,b1.zip"});

  EXPECT_EQ(Run(), 2);

  EXPECT_EQ(Log(), Framed(Concat({SuccessLines("B1", 1),
                                  {Line("B1", msg::kPackFailed),
                                   SystemReason(msg::kReasonNotReplaced, out / "b1.zip", EISDIR) +
                                       WorkKept(in / "TEMP0")}}),
                          {0, 1, 0}));
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"b1.zip"}));
  EXPECT_EQ(ReadFile(out / "b1.zip" / "inside"), "x");
  EXPECT_EQ(Entries(in / "TEMP0"), (std::vector<std::string>{"1CV77.DAT"}));
  EXPECT_EQ(ReadFile(in / "TEMP0" / "1CV77.DAT"), kFiltered);
}

TEST_F(WholeRun, ArchiveNameWithADirectoryPartIsPackedInsideTheTemporaryPlace) {
  // "../b2.zip" names root/b2.zip on both sides; out/b2.zip is another base's archive,
  // which the packing of this one must neither write into nor move away.
  MakeArchive(root / "b2.zip", {{"1CV77.DAT", std::string(kExchange)}});
  WriteFile(out / "b2.zip", "another base's archive");
  WriteBases({"1,B1,../b2.zip"});

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(Log(), Framed(DeliveredLines("B1", 1, out / "../b2.zip"), {1, 0, 0}));
  EXPECT_EQ(ReadFile(out / "b2.zip"), "another base's archive");
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"b2.zip"}));
  EXPECT_EQ(ReadArchive(root / "b2.zip"), (Files{{"1CV77.DAT", std::string(kFiltered)}}));
}

TEST_F(WholeRun, DataFileThatCannotBeOpened) {
  WriteBases({"1,B1,b1.zip"});
  // The stand-in archiver leaves a directory where the data file should be.
  std::string program = WithArchiver("[ \"$1\" = e ] && mkdir \"$7/1CV77.DAT\"\nexit 0\n");

  EXPECT_EQ(Run(program), 2);

  EXPECT_EQ(Log(),
            Framed({Line("B1", msg::kArchiveStarted),
                    PathLine("B1", msg::kDataOpenFailed, in / "TEMP0" / "1CV77.DAT"),
                    SystemReason(msg::kReasonDataUnopenable, in / "TEMP0" / "1CV77.DAT", EISDIR)},
                   {0, 1, 0}));
  EXPECT_FALSE(fs::exists(in / "TEMP0"));
}

TEST_F(WholeRun, OneFailedBaseOfThreeGivesStatusTwoAndTheSummary) {
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  MakeArchive(in / "b3.zip", {{"1CV77.DAT", std::string(kExchange)}});
  // Blank lines are no entries of the summary; a line without the flag 1 is one.
  WriteBases({"1,B1,b1.zip", "", "1,B2,missing.zip", "0,B4,b4.zip", "  ", "1,B3,b3.zip"});

  EXPECT_EQ(Run(), 2);

  EXPECT_EQ(Log(),
            Framed(Concat({DeliveredLines("B1", 1, out / "b1.zip"),
                           {Line("B2", msg::kArchiveStarted), Line("B2", msg::kUnpackFailed),
                            SystemReason(msg::kReasonArchiveMissing, in / "missing.zip", ENOENT)},
                           DeliveredLines("B3", 2, out / "b3.zip")}),
                   {2, 1, 1},
                   {BaseListWarning(5, WarningId::kEnabledBaseWithoutRules, "B2"),
                    BaseListWarning(8, WarningId::kEnabledBaseWithoutRules, "B3")}));
}

TEST_F(WholeRun, LogThatCannotBeOpenedStillProcessesTheBases) {
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,b1.zip"});
  fs::create_directory(root / "log.txt");

  ProgramRun run = RunProgramKeepingErrors({exfilter, root.string() + "/"});

  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.errorOutput,
            Utf8FromCp1251(Message(
                {msg::kLogUnwritable, (root / "log.txt").string(), "): ", RunSystemText(EISDIR)})) +
                "\n");
  EXPECT_EQ(ReadArchive(out / "b1.zip"), (Files{{"1CV77.DAT", std::string(kFiltered)}}));
  EXPECT_TRUE(fs::is_empty(root / "log.txt"));
}

TEST_F(WholeRun, ArchiverThatIsMissing) {
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,b1.zip"});
  std::string program = WithArchiver("");
  fs::remove(root / "bin" / "exarc");

  EXPECT_EQ(Run(program), 2);

  EXPECT_EQ(Log(),
            Framed({Line("B1", msg::kArchiveStarted), Line("B1", msg::kUnpackFailed),
                    Reason({msg::kReasonArchiverMissing, (root / "bin" / "exarc").string(), ")"})},
                   {0, 1, 0}));
}

// The first line of what the archiver writes on standard error, in Windows-1251, at
// most 4 KiB of it; an archiver that writes a great deal does not stop the run.
TEST_F(WholeRun, ArchiverErrorOutputInTheReason) {
  struct Case {
    const char* what;
    std::string script;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"UTF-8 is converted",
       "printf '  \xd0\x94\xd0\xb8\xd1\x81\xd0\xba "
       "\xd0\xbf\xd0\xbe\xd0\xbb\xd0\xbe\xd0\xbd\r\nmore\n' >&2",
       ": \xC4\xE8\xF1\xEA \xEF\xEE\xEB\xEE\xED"},
      {"Windows-1251 stays", "printf '\xc4\xe8\xf1\xea\tfull\n' >&2", ": \xC4\xE8\xF1\xEA full"},
      {"a megabyte on one line", "head -c 1048576 /dev/zero | tr '\\0' x >&2",
       ": " + std::string(4096, 'x')},
      {"nothing", "true", ""},
  };
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,b1.zip"});
  for (const Case& c : cases) {
    fs::remove_all(root / "bin");
    fs::remove(root / "log.txt");
    std::string program = WithArchiver(c.script + "\nexit 6\n");

    EXPECT_EQ(Run(program), 2) << c.what;

    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 8u) << c.what;
    EXPECT_EQ(log[5],
              Reason({msg::kReasonArchiverCode, "6 (", (in / "b1.zip").string(), ")", c.line}))
        << c.what;
  }
}

#ifndef _WIN32
// Runs exfilter with a limit on the size of the files it (and its archiver) writes.
int RunWithFileSizeLimit(const std::string& program, const std::string& prefix, rlim_t limit) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    execl(program.c_str(), program.c_str(), prefix.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(WholeRun, DataFileThatCannotBeWritten) {
  // All on one line, the data file is smaller than the limit; rewritten with a line
  // per item, it is larger.
  std::string oneLine(kExchange);
  std::erase(oneLine, '\r');
  std::erase(oneLine, '\n');
  std::string data = oneLine;
  for (int i = 0; i < 400; ++i)
    data.insert(data.size() - 2, ",{Cat,{\"1\",\"2\"}}");
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", data}});
  const std::string source = ReadFile(in / "b1.zip");
  WriteFile(out / "b1.zip", "old");
  WriteBases({"1,B1,b1.zip"});

  EXPECT_EQ(RunWithFileSizeLimit(exfilter, root.string() + "/", data.size() + 1000), 2);
  EXPECT_TRUE(ReadFile(in / "b1.zip") == source);  // the source archive as it was

  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[log.size() - 5], Line("B1", msg::kWriteStarted));
  EXPECT_EQ(log[log.size() - 4], PathLine("B1", msg::kDataWriteFailed, in / "TEMP0" / "1CV77.DAT"));
  EXPECT_EQ(log[log.size() - 3],
            SystemReason(msg::kReasonDataUnwritable, in / "TEMP0" / "1CV77.DAT", EFBIG));
  EXPECT_EQ(log.back(), std::string(msg::kStop));
  EXPECT_EQ(ReadFile(out / "b1.zip"), "old");
  EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip"}));
}
// Starts exfilter on the prefix without waiting for it.
pid_t StartFilter(const std::string& program, const std::string& prefix) {
  pid_t pid = fork();
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), prefix.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int WaitForFilter(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A stand-in archiver that unpacks only once the test lets it: it says it has
// started, and writes its process number, then waits for the file "release".
std::string HeldArchiver(const std::string& exarc) {
  return "bin=$(dirname \"$0\")\necho $$ > \"$bin/archiver-pid\"\ntouch \"$bin/started\"\n"
         "while [ ! -e \"$bin/release\" ]; do sleep 0.02; done\nexec " +
         exarc + " \"$@\"\n";
}

size_t CountOf(const std::vector<std::string>& lines, std::string_view line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), std::string(line)));
}

TEST_F(WholeRun, SecondRunOnTheSamePrefixIsRefused) {
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,b1.zip"});
  std::string program = WithArchiver(HeldArchiver(exarc));

  pid_t first = StartFilter(program, prefix);
  ASSERT_TRUE(testing_support::WaitForFile(root / "bin" / "started"));
  // While the first run holds the prefix, a second one stops at once.
  EXPECT_EQ(Run(program), 1);
  WriteFile(root / "bin" / "release", "");
  EXPECT_EQ(WaitForFilter(first), 0);

  std::vector<std::string> log = Log();
  EXPECT_EQ(CountOf(log, msg::kStart), 2u);
  EXPECT_EQ(CountOf(log, msg::kAnotherRunHolds), 1u);
  // The refused run read no configuration and made no work directory: the first run's
  // lines are all there, once.
  std::vector<std::string> firstRun;
  for (const std::string& line : log) {
    if (line != std::string(msg::kAnotherRunHolds))
      firstRun.push_back(line);
  }
  firstRun.erase(std::find(firstRun.begin() + 1, firstRun.end(), std::string(msg::kStart)));
  EXPECT_EQ(firstRun, Framed(DeliveredLines("B1", 1, out / "b1.zip"), {1, 0, 0}));
  EXPECT_EQ(Entries(in), (std::vector<std::string>{"b1.zip"}));
  EXPECT_EQ(ReadArchive(out / "b1.zip"), (Files{{"1CV77.DAT", std::string(kFiltered)}}));
}

TEST_F(WholeRun, RunKilledWhileHoldingThePrefixDoesNotStopTheNext) {
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,b1.zip"});
  std::string program = WithArchiver(HeldArchiver(exarc));

  pid_t killed = StartFilter(program, prefix);
  ASSERT_TRUE(testing_support::WaitForFile(root / "bin" / "started"));
  ASSERT_EQ(kill(killed, SIGKILL), 0);
  EXPECT_EQ(WaitForFilter(killed), -1);
  // Its archiver is left behind, waiting; it goes too.
  pid_t leftArchiver = std::stoi(ReadFile(root / "bin" / "archiver-pid"));
  kill(leftArchiver, SIGKILL);
  WriteFile(root / "bin" / "release", "");

  EXPECT_EQ(Run(program), 0);

  std::vector<std::string> log = Log();
  EXPECT_EQ(CountOf(log, msg::kAnotherRunHolds), 0u);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2],
            Message({msg::kSummaryDelivered, "1", msg::kWithErrors, "0", msg::kDisabled, "0"}));
  EXPECT_EQ(ReadArchive(out / "b1.zip"), (Files{{"1CV77.DAT", std::string(kFiltered)}}));
}
#endif

}  // namespace
