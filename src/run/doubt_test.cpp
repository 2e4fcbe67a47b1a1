// Whole runs that end in doubt, in failure or in an early stop though every base could
// be delivered: each configuration warning with the exit status it gives the run, the
// dry run and the check; a second entry for one archive; a target directory that is
// the source directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include "config/warnings.h"
#include "log/messages.h"
#include "log/run_log.h"
#include "platform/cp1251.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/remove_tree.h"
#include "run/exit_status.h"
#include "run/warning_lines.h"
#include "testing/exchange_fixture.h"
#include "testing/test_support.h"
#include "testing/whole_run.h"

namespace {

using testing_support::Files;
using testing_support::Message;
using testing_support::ReadBytes;
using testing_support::RunCaptured;
using testing_support::WriteBytes;
using namespace testing_support::exchange;

constexpr int kCheckClean = 0;
constexpr int kCheckFoundSomething = 1;

std::string Text(std::string_view piece) {
  return std::string(piece);
}

// A report's line as the terminal gets it: UTF-8 on POSIX; redirected on Windows, the
// Windows-1251 bytes themselves.
std::string OnTerminal(const std::string& line) {
#ifdef _WIN32
  return line;
#else
  return Utf8FromCp1251(line);
#endif
}

class Doubt : public testing_support::WholeRunTest {
 protected:
  void SetUp() override {
    WholeRunTest::SetUp();
    for (const char* archive : {"b1.zip", "b2.zip"})
      MakeArchive(JoinPath(inDir, archive), {{"1CV77.DAT", std::string(kExchange)}});
  }

  // The base list over the source directory and the given target line.
  std::string BaseListText(const std::string& target, const std::vector<std::string>& entries) {
    std::string text = inDir + "\r\n" + target + "\r\n";
    for (const std::string& entry : entries)
      text += entry + "\r\n";
    return text;
  }

  int Mode(const char* option) { return RunCaptured({exfilter, option, prefix}, rootDir).status; }
};

// Each warning a run can log, with what it does to the status: 3 when every base was
// delivered, 0 for the two that may well be meant, and a failure (2) or an early stop
// (1) winning over the doubt. The check counts every warning.
TEST_F(Doubt, EachWarningWithTheStatusItGives) {
  const std::string rules(kRules);
  const std::string entry = "1,B1,b1.zip";
  struct Case {
    const char* name;
    std::string rules;
    std::vector<std::string> entries;
    std::optional<WarningId> warning;  // the warning the case is about
    int status;                        // of the run and of the dry run
    bool targetIsSource = false;
  };
  const std::vector<Case> cases = {
      {"nothing to warn of", rules, {entry}, std::nullopt, kExitDelivered},
      {"a byte-order mark",
       "\xEF\xBB\xBF" + rules,
       {entry},
       WarningId::kByteOrderMark,
       kExitInDoubt},
      {"a rule file in UTF-8",
       "B1,1,Inv,2,2,\"\xD0\x90\"\r\n",
       {entry},
       WarningId::kUtf8Text,
       kExitInDoubt},
      {"a rule file in UTF-16",
       testing_support::Utf16OfAscii(rules),
       {entry},
       WarningId::kUtf16Text,
       kExitInDoubt},
      {"a CR doubled at a line end",
       "B1,1,Inv,2,2,\"A\"\r\r\n",
       {entry},
       WarningId::kControlCharacter,
       kExitInDoubt},
      {"three fields", rules + "B1,1,Inv\r\n", {entry}, WarningId::kRuleTooFewFields, kExitInDoubt},
      {"a test without its value",
       rules + "B1,1,Inv,2,2\r\n",
       {entry},
       WarningId::kRuleTooFewFieldsForTest,
       kExitInDoubt},
      {"kind 4", rules + "B1,4,Inv,1\r\n", {entry}, WarningId::kRuleKindOutOfRange, kExitInDoubt},
      {"kind 1x", rules + "B1,1x,Acc,1\r\n", {entry}, WarningId::kRuleKindNotNumber, kExitInDoubt},
      {"op 7", rules + "B1,1,Acc,7\r\n", {entry}, WarningId::kRuleOpOutOfRange, kExitInDoubt},
      {"op 2a",
       rules + "B1,1,Acc,2a,2,\"A\"\r\n",
       {entry},
       WarningId::kRuleOpNotNumber,
       kExitInDoubt},
      {"field 0",
       rules + "B1,1,Acc,2,0,\"A\"\r\n",
       {entry},
       WarningId::kRuleFieldNumberBelowOne,
       kExitInDoubt},
      {"field 2x",
       rules + "B1,1,Acc,2,2x,\"A\"\r\n",
       {entry},
       WarningId::kRuleFieldNumberNotNumber,
       kExitInDoubt},
      {"a blank after a rule's base name",
       rules + "B1 ,1,Acc,1\r\n",
       {entry},
       WarningId::kRuleBaseNameBlanks,
       kExitInDoubt},
      {"a blank after an object type",
       rules + "B1,1,Acc ,1\r\n",
       {entry},
       WarningId::kRuleObjectTypeBlanks,
       kExitInDoubt},
      {"a blank after a value",
       rules + "B1,1,Acc,2,2,\"A\" \r\n",
       {entry},
       WarningId::kRuleValueBlanks,
       kExitInDoubt},
      {"flag 10", rules, {"10,B1,b1.zip"}, WarningId::kFlagNotZeroOrOneEnabled, kExitInDoubt},
      {"flag 2", rules, {entry, "2,B2,b2.zip"}, WarningId::kFlagNotZeroOrOneDisabled, kExitInDoubt},
      {"an empty name", rules, {entry, "0,,b2.zip"}, WarningId::kEntryEmptyName, kExitInDoubt},
      {"no archive name", rules, {entry, "0,B2,"}, WarningId::kEntryEmptyArchive, kExitInDoubt},
      {"a blank after a listed name",
       rules,
       {entry, "0,B2 ,b2.zip"},
       WarningId::kEntryNameBlanks,
       kExitInDoubt},
      {"a blank after an archive name",
       rules,
       {entry, "0,B2,b2.zip "},
       WarningId::kEntryArchiveBlanks,
       kExitInDoubt},
      {"two entries of one name",
       rules,
       {entry, "1,B1,b2.zip"},
       WarningId::kEntryDuplicateName,
       kExitInDoubt},
      {"a rule for a base whose name differs in letter case",
       rules + "b1,1,Acc,1\r\n",
       {entry},
       WarningId::kRuleForLookAlikeBase,
       kExitInDoubt},
      {"two entries of one archive",
       rules + "B2,1,Inv,1\r\n",
       {entry, "1,B2,b1.zip"},
       WarningId::kEntryDuplicateArchive,
       kExitWithFailures},
      {"a rule for a base taken out of the list",
       rules + "B9,1,Acc,1\r\n",
       {entry},
       WarningId::kRuleForUnknownBase,
       kExitDelivered},
      {"an enabled base without rules",
       rules,
       {entry, "1,B2,b2.zip"},
       WarningId::kEnabledBaseWithoutRules,
       kExitDelivered},
      {"a failure wins over a doubt",
       rules + "B1,1,Inv\r\n",
       {entry, "1,B1,missing.zip"},
       WarningId::kRuleTooFewFields,
       kExitWithFailures},
      {"a stop wins over a doubt",
       rules + "B1,1,Inv\r\n",
       {entry},
       WarningId::kRuleTooFewFields,
       kExitStopped,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileEntry(prefix + "log.txt");
    RemoveTree(outDir);
    ASSERT_EQ(CreateNewDirectory(outDir), CreateDirResult::kCreated);
    const std::string list = BaseListText(c.targetIsSource ? inDir : outDir, c.entries);
    WriteRules(c.rules);
    ASSERT_TRUE(WriteBytes(prefix + "1C_BASE2.dat", list));

    // The case holds the warning it is about, and the run logs it.
    std::vector<std::string> expected;
    for (const ConfigWarning& warning : CheckConfiguration(c.rules, list)) {
      if (warning.id == c.warning)
        expected.push_back("     " + WarningText(warning));
    }
    EXPECT_EQ(expected.empty(), !c.warning.has_value());
    EXPECT_EQ(Run(), c.status);
    const std::vector<std::string> log = Log();
    for (const std::string& line : expected)
      EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;

    EXPECT_EQ(Mode("--dry-run"), c.status);
    EXPECT_EQ(Mode("--check"), c.warning ? kCheckFoundSomething : kCheckClean);
  }
}

// The line of an entry that is not processed, since an earlier entry took its archive.
std::vector<std::string> ArchiveTaken(std::string_view name, int line, std::string_view archive,
                                      std::string_view earlier, int earlierLine) {
  return {Reason({msg::kDuplicateEntry, name, msg::kDuplicateEntryLine, IntToText(line),
                  msg::kDuplicateEntrySkipped, archive, msg::kDuplicateEntryTaken, earlier,
                  msg::kDuplicateEntryLine, IntToText(earlierLine), msg::kPathClose}),
          Reason({msg::kReasonArchiveTaken})};
}

// Later entries for an archive already delivered, by the same name and in other letter
// case, are not processed and count as failed; the first delivery stands.
TEST_F(Doubt, ASecondEntryForAnArchiveIsNotProcessed) {
  WriteRules(std::string(kRules) + "B2,1,Inv,1\r\nB3,1,Inv,1\r\n");
  WriteBases({"1,B1,b1.zip", "1,B2,B1.ZIP", "0,B4,b1.zip", "1,B3,b1.zip"});

  EXPECT_EQ(Run(), kExitWithFailures);

  std::vector<std::string> warnings;
  for (const ConfigWarning& warning :
       CheckConfiguration(ReadBytes(prefix + "1C_TELK2.dat"), ReadBytes(prefix + "1C_BASE2.dat")))
    warnings.push_back("     " + WarningText(warning));
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(Log(), Framed(Concat({DeliveredLines("B1", 1, JoinPath(outDir, "b1.zip")),
                                  ArchiveTaken("B2", 4, "B1.ZIP", "B1", 3),
                                  ArchiveTaken("B3", 6, "b1.zip", "B1", 3)}),
                          {1, 2, 1}, warnings));
  EXPECT_EQ(ReadArchive(JoinPath(outDir, "b1.zip")),
            (Files{{"1CV77.DAT", std::string(kFiltered)}}));

  // The dry run says the same and fails the same way.
  const testing_support::CapturedRun dry = RunCaptured({exfilter, "--dry-run", prefix}, rootDir);
  EXPECT_EQ(dry.status, kExitWithFailures);
}

// A target directory line that names the source directory, however it is written: the
// run stops before the first base, and no source archive changes.
TEST_F(Doubt, ATargetThatIsTheSourceStopsTheRun) {
  struct Case {
    const char* name;
    std::string target;
  };
  std::vector<Case> cases = {
      {"the same path", inDir},
      {"with a final separator", inDir + kPathSeparator},
  };
#ifndef _WIN32
  const std::string link = JoinPath(rootDir, "link");
  ASSERT_EQ(symlink(inDir.c_str(), link.c_str()), 0);
  cases.push_back({"through a symbolic link", link});
#endif
  WriteRules(std::string(kRules) + "B2,1,Inv,1\r\n");
  const std::string b1 = ReadBytes(JoinPath(inDir, "b1.zip"));
  const std::string b2 = ReadBytes(JoinPath(inDir, "b2.zip"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileEntry(prefix + "log.txt");
    ASSERT_TRUE(WriteBytes(prefix + "1C_BASE2.dat",
                           BaseListText(c.target, {"1,B1,b1.zip", "1,B2,b2.zip"})));

    EXPECT_EQ(Run(), kExitStopped);

    EXPECT_EQ(Log(), (std::vector<std::string>{
                         Text(msg::kStart), Text(msg::kLoadingRuleFile),
                         Text(msg::kLoadingBaseList), Reason({msg::kTargetIsSource}),
                         Reason({msg::kReasonTargetIsSource, inDir, msg::kAnd, c.target})}));
    EXPECT_EQ(ReadBytes(JoinPath(inDir, "b1.zip")), b1);
    EXPECT_EQ(ReadBytes(JoinPath(inDir, "b2.zip")), b2);
    EXPECT_EQ(Mode("--dry-run"), kExitStopped);
    const testing_support::CapturedRun check = RunCaptured({exfilter, "--check", prefix}, rootDir);
    EXPECT_EQ(check.status, kCheckFoundSomething);
    EXPECT_NE(check.out.find(OnTerminal(
                  Message({msg::kReportTargetDirectory, c.target, msg::kReportTargetIsSource}))),
              std::string::npos)
        << check.out;
  }
}

// What the check finds that a run would only meet: a log it cannot write, directory
// lines taken from the current directory, and a prefix that names the files' directory
// without its final separator, which the run's reason line says too.
TEST_F(Doubt, TheCheckSeesWhatTheRunWouldMeet) {
  WriteRules(kRules);
  WriteBases({"1,B1,b1.zip"});
  auto checkSays = [&](const std::string& line, const std::string& argument) {
    const testing_support::CapturedRun check =
        RunCaptured({exfilter, "--check", argument}, rootDir);
    EXPECT_EQ(check.status, kCheckFoundSomething);
    EXPECT_NE(check.out.find(OnTerminal(line)), std::string::npos) << check.out;
  };
  EXPECT_EQ(Mode("--check"), kCheckClean);

  {
    SCOPED_TRACE("a log that is not a file");
    ASSERT_EQ(CreateNewDirectory(prefix + "log.txt"), CreateDirResult::kCreated);
    checkSays(Message({msg::kReportLog, prefix + "log.txt", msg::kReportLogNotAFile}), prefix);
    RemoveTree(prefix + "log.txt");
  }
  {
    SCOPED_TRACE("relative directory lines");
    ASSERT_TRUE(WriteBytes(prefix + "1C_BASE2.dat", "in\r\nout\r\n1,B1,b1.zip\r\n"));
    const std::pair<std::string_view, const char*> lines[] = {{msg::kReportSourceDirectory, "in"},
                                                              {msg::kReportTargetDirectory, "out"}};
    for (const auto& [title, line] : lines) {
      checkSays(Message({title, line, msg::kReportRelativeDirectory, rootDir,
                         msg::kReportRelativeDirectoryEnd}),
                prefix);
    }
    WriteBases({"1,B1,b1.zip"});
  }
  {
    SCOPED_TRACE("a prefix without its final separator");
    const std::string hint = Message(
        {msg::kReasonPrefixIsDirectory, rootDir, msg::kReasonPrefixNeedsSeparator, prefix, ")"});
    checkSays(hint, rootDir);
    EXPECT_EQ(RunCaptured({exfilter, rootDir}, rootDir).status, kExitStopped);
    const std::vector<std::string> log =
        testing_support::LogMessagesFromBytes(ReadBytes(rootDir + "log.txt"));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], Text(msg::kNoRuleFile));
    EXPECT_TRUE(log[2].ends_with(hint)) << log[2];
  }
}

#ifndef _WIN32
// A dry run whose temporary directory is a file system too small for the base: the
// child gets a mount namespace of its own with a 1 MiB tmpfs as TMPDIR (skipped where
// the system allows no such namespace).
TEST_F(Doubt, ADryRunSaysWhenItsTemporaryDirectoryCannotHoldTheBase) {
  constexpr int kNoNamespace = 77;
  std::string data = "{\"HDR\",\r\n{\"Documents\",\r\n";
  for (int i = 0; i < 100000; ++i)
    data += "{Inv,\r\n{\"1\",\"A\"}},\r\n";
  data += "{Inv,\r\n{\"2\",\"B\"}}}}\r\n";
  MakeArchive(JoinPath(inDir, "big.zip"), {{"1CV77.DAT", data}});
  WriteRules(kRules);
  WriteBases({"1,B1,big.zip"});
  const std::string small = JoinPath(rootDir, "small");
  ASSERT_EQ(CreateNewDirectory(small), CreateDirResult::kCreated);

  const testing_support::CapturedRun dry =
      RunCaptured({exfilter, "--dry-run", prefix}, rootDir, [&small] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
          _exit(kNoNamespace);
        setenv("TMPDIR", small.c_str(), 1);
      });
  if (dry.status == kNoNamespace)
    GTEST_SKIP() << "no mount namespace for a small temporary file system";

  EXPECT_EQ(dry.status, kExitWithFailures);
  const std::string scratchLine =
      OnTerminal(Message({"     ", msg::kReportScratchTitle, small, "/exfilter-dry-run-"}));
  EXPECT_NE(dry.out.find(scratchLine), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find(OnTerminal(Message({msg::kReportScratchCause}))), std::string::npos);
  // With room, the same base would be delivered.
  EXPECT_EQ(Mode("--dry-run"), kExitDelivered);
}
#endif

}  // namespace
