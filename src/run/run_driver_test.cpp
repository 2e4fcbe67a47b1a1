// Tests of the run driver as the real program, in the whole-run fixture's directories:
// the log lines of every way a run can stop, the exit status, and silence on the
// console.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "config/warnings.h"
#include "log/messages.h"
#include "platform/cp1251.h"
#include "run/command_line.h"
#include "run/exit_status.h"
#include "run/warning_lines.h"
#include "testing/exchange_fixture.h"
#include "testing/test_support.h"
#include "testing/whole_run.h"

namespace {

using testing_support::CapturedRun;
using testing_support::LogMessagesFromBytes;
using testing_support::Message;
using testing_support::ReadFile;
using testing_support::RunSystemText;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::exchange::SummaryLine;

std::string Text(std::string_view message) {
  return std::string(message);
}

// What stands at a configuration file's path.
enum class Content { kMissing, kDirectory, kFile, kDanglingLink };

struct Configuration {
  Content rules = Content::kFile;
  Content baseList = Content::kFile;
  std::string_view baseListText;  // used when baseList is kFile
};

// A rule file of a few ordinary lines; the driver's tests do not depend on what the
// rules say.
constexpr char kRuleText[] = "B1,1,Invoice,1\r\nB1,2,Goods,2,3,abc\r\n";

void Place(const std::string& path, Content content, std::string_view text) {
  if (content == Content::kDirectory) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
  }
  if (content == Content::kFile)
    WriteFile(path, text);
  if (content == Content::kDanglingLink) {
    ASSERT_EQ(symlink("nowhere", path.c_str()), 0) << path;
  }
}

// Puts the two configuration files under the prefix.
void PlaceConfiguration(const std::string& prefix, const Configuration& configuration) {
  Place(prefix + "1C_TELK2.dat", configuration.rules, kRuleText);
  Place(prefix + "1C_BASE2.dat", configuration.baseList, configuration.baseListText);
}

// A base list whose every entry is disabled: no base reaches the pipeline.
constexpr char kDisabledList[] =
    "/nonexistent/in\r\n/nonexistent/out\r\n0,B1,b1.zip\r\n2,B2,b2.zip\r\n 1,B3,b3.zip\r\n";

// A configuration warning's log line.
std::string Warning(ConfigFileId file, int line, WarningId id, std::string_view detail) {
  ConfigWarning warning;
  warning.file = file;
  warning.line = line;
  warning.id = id;
  warning.detail = std::string(detail);
  return "     " + WarningText(warning);
}

// A run over kDisabledList: three entries, none enabled; the flags 2 and " 1" are not
// 0 or 1, which the warnings after the base list's loading line say, so that the run
// ends in doubt (kExitInDoubt).
const std::vector<std::string> kFullRun = {
    Text(msg::kStart),
    Text(msg::kLoadingRuleFile),
    Text(msg::kLoadingBaseList),
    Warning(ConfigFileId::kBaseList, 4, WarningId::kFlagNotZeroOrOneDisabled, "2"),
    Warning(ConfigFileId::kBaseList, 5, WarningId::kFlagNotZeroOrOneDisabled, " 1"),
    SummaryLine({0, 0, 3}),
    Text(msg::kStop)};
// A run over a base list without entries: the rule file's base is not in it, which
// may well be meant and leaves the status 0.
const std::vector<std::string> kEmptyRun = {
    Text(msg::kStart),
    Text(msg::kLoadingRuleFile),
    Text(msg::kLoadingBaseList),
    Warning(ConfigFileId::kRuleFile, 1, WarningId::kRuleForUnknownBase, "B1"),
    SummaryLine({0, 0, 0}),
    Text(msg::kStop)};

// The reason line after a configuration file's failure line.
std::string FileReason(std::string_view text, const std::string& path, int errnum) {
  return "     " + Message({text, path, "): ", RunSystemText(errnum)});
}

// The reason line of a configuration file that is there but is not a regular file.
std::string NotRegular(const std::string& path) {
  return "     " + Message({msg::kReasonNotRegularFile, path, ")"});
}

// The names in a directory, sorted.
std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct DriverCase {
  const char* name;
  Configuration configuration;
  int status;
  std::vector<std::string> messages;
};

// Whole runs of the driver in the shared fixture's directories: the program started
// with the arguments (none at all when the vector is empty) in a working directory, its
// output captured.
class RunDriver : public testing_support::WholeRunTest {
 protected:
  CapturedRun RunFilter(const std::vector<std::string>& arguments, const std::string& workingDir) {
    std::vector<std::string> argv = {exfilter};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing_support::RunCaptured(argv, workingDir);
  }

  // The same with a limit on the size of the files it writes (a write past it fails
  // with EFBIG).
  CapturedRun RunFilterWithFileSizeLimit(const std::vector<std::string>& arguments,
                                         const std::string& workingDir, rlim_t fileSizeLimit) {
    std::vector<std::string> argv = {exfilter};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing_support::RunCaptured(argv, workingDir, [fileSizeLimit] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
  }
};

TEST_F(RunDriver, StopsAndFullRuns) {
  const std::string rules = prefix + "1C_TELK2.dat";
  const std::string bases = prefix + "1C_BASE2.dat";
  const std::vector<DriverCase> cases = {
      {"rule file missing",
       {Content::kMissing, Content::kFile, kDisabledList},
       1,
       {Text(msg::kStart), Text(msg::kNoRuleFile),
        FileReason(msg::kReasonFileMissing, rules, ENOENT)}},
      // The existence test follows links, as the runtime's does.
      {"rule file is a dangling link",
       {Content::kDanglingLink, Content::kFile, kDisabledList},
       1,
       {Text(msg::kStart), Text(msg::kNoRuleFile),
        FileReason(msg::kReasonFileMissing, rules, ENOENT)}},
      {"rule file does not open",
       {Content::kDirectory, Content::kFile, kDisabledList},
       1,
       {Text(msg::kStart), Text(msg::kCannotOpenRuleFile), NotRegular(rules)}},
      {"base list missing",
       {Content::kFile, Content::kMissing, ""},
       1,
       {Text(msg::kStart), Text(msg::kLoadingRuleFile), Text(msg::kNoBaseList),
        FileReason(msg::kReasonFileMissing, bases, ENOENT)}},
      {"base list does not open",
       {Content::kFile, Content::kDirectory, ""},
       1,
       {Text(msg::kStart), Text(msg::kLoadingRuleFile), Text(msg::kCannotOpenBaseList),
        NotRegular(bases)}},
      {"every entry disabled",
       {Content::kFile, Content::kFile, kDisabledList},
       kExitInDoubt,
       kFullRun},
      {"directory lines only, no final line break",
       {Content::kFile, Content::kFile, "/nonexistent/in\r\n/nonexistent/out"},
       0,
       kEmptyRun},
      // The empty line after the final line break is no entry of the summary.
      {"directory lines only, with a final line break",
       {Content::kFile, Content::kFile, "/nonexistent/in\n/nonexistent/out\n"},
       0,
       kEmptyRun},
      {"empty base list", {Content::kFile, Content::kFile, ""}, 0, kEmptyRun},
  };
  for (const DriverCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(rules);
    std::filesystem::remove_all(bases);
    std::filesystem::remove(prefix + "log.txt");
    PlaceConfiguration(prefix, c.configuration);
    CapturedRun run = RunFilter({prefix}, rootDir);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(LogMessagesFromBytes(ReadFile(prefix + "log.txt")), c.messages);
  }
}

// Every form of the command line that does not run: what it prints where, its status,
// and that it writes nothing at all.
TEST_F(RunDriver, CommandLineFormsThatDoNotRun) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string errStart;  // standard error begins with this, then the usage text
  };
  const std::string xPrefix = temp / "x/";
  const std::string usage = UsageText();
  const std::vector<Case> cases = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"/?"}, 0, usage, ""},
      {{"--version"}, 0, "exfilter " EXFILTER_VERSION "\n", ""},
      {{"--helpme"}, 1, "", "exfilter: unknown option --helpme\n\n"},
      {{"--"}, 1, "", "exfilter: -- needs a PREFIX after it\n\n"},
      {{xPrefix, "--help"}, 1, "", "exfilter: --help after the PREFIX\n\n"},
      {{xPrefix, "more", "--version"}, 1, "", "exfilter: --version after the PREFIX\n\n"},
      // A single dash is refused too: a mistyped option never becomes a prefix, and an
      // option after the prefix never leaves the real run to go ahead.
      {{"-v"}, 1, "", "exfilter: unknown option -v\n\n"},
      {{"-n", xPrefix}, 1, "", "exfilter: unknown option -n\n\n"},
      {{xPrefix, "-n"}, 1, "", "exfilter: -n after the PREFIX\n\n"},
      {{"--check", "-x/"}, 1, "", "exfilter: --check needs a PREFIX, not -x/\n\n"},
      {{"--dry-run", xPrefix, "-v"}, 1, "", "exfilter: -v after the PREFIX\n\n"},
  };
  ASSERT_EQ(mkdir((temp / "x").c_str(), 0755), 0);
  PlaceConfiguration(xPrefix, {Content::kFile, Content::kFile, kDisabledList});
  ASSERT_EQ(mkdir((temp / "cwd").c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    CapturedRun run = RunFilter(c.arguments, temp / "cwd");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.errStart.empty() ? "" : c.errStart + usage);
    EXPECT_TRUE(std::filesystem::is_empty(temp / "cwd"));
    EXPECT_EQ(Entries(temp / "x"), (std::vector<std::string>{"1C_BASE2.dat", "1C_TELK2.dat"}));
  }
}

TEST_F(RunDriver, DoubleDashTakesAPrefixThatBeginsWithADash) {
  for (const std::string name : {"--x", "-pre"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(mkdir((temp / name).c_str(), 0755), 0);
    PlaceConfiguration(temp / (name + "/"), {Content::kFile, Content::kFile, kDisabledList});
    // Without "--" the prefix is refused and nothing is written, here or there.
    CapturedRun refused = RunFilter({name + "/"}, temp.path.string());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(Entries(temp / name), (std::vector<std::string>{"1C_BASE2.dat", "1C_TELK2.dat"}));
    CapturedRun run = RunFilter({"--", name + "/"}, temp.path.string());
    EXPECT_EQ(run.status, kExitInDoubt);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(LogMessagesFromBytes(ReadFile(temp / (name + "/log.txt"))), kFullRun);
  }
}

TEST_F(RunDriver, NoArgumentLogsInTheWorkingDirectory) {
  ASSERT_EQ(mkdir((temp / "cwd").c_str(), 0755), 0);
  // Configuration files in the working directory do not matter without an argument.
  PlaceConfiguration(temp / "cwd/", {Content::kFile, Content::kFile, kDisabledList});
  CapturedRun run = RunFilter({}, temp / "cwd");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The usage text on standard error.
  EXPECT_TRUE(run.err.starts_with("exfilter " EXFILTER_VERSION ": ")) << run.err;
  EXPECT_NE(run.err.find("usage: exfilter PREFIX\n"), std::string::npos) << run.err;
  EXPECT_EQ(LogMessagesFromBytes(ReadFile(temp / "cwd/log.txt")),
            std::vector<std::string>{Text(msg::kTooFewArguments)});
  // Two blanks after the stamp's colon: the stamp's own and the message's.
  EXPECT_NE(ReadFile(temp / "cwd/log.txt").find(":  \xCF"), std::string::npos);
}

TEST_F(RunDriver, PrefixIsGluedOnUnchanged) {
  struct PrefixCase {
    const char* name;
    std::string directory;   // inside the temporary directory; also the working directory
    std::string prefix;      // the argument, relative to the temporary directory unless empty
    std::string filePrefix;  // what stands before the three file names on disk
  };
  const std::vector<PrefixCase> cases = {
      {"no trailing separator", "", "/Exchange", "/Exchange"},
      {"empty prefix uses the working directory", "/work", "", "/work/"},
      {"blanks in the prefix", "/with blanks", "/with blanks/", "/with blanks/"},
      {"Windows-1251 prefix", "/\xCE\xE1\xEC\xE5\xED", "/\xCE\xE1\xEC\xE5\xED/",
       "/\xCE\xE1\xEC\xE5\xED/"},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.directory.empty()) {
      ASSERT_EQ(mkdir((dir.path.string() + c.directory).c_str(), 0755), 0);
    }
    const std::string files = dir.path.string() + c.filePrefix;
    PlaceConfiguration(files, {Content::kFile, Content::kFile, kDisabledList});
    std::string argument = c.prefix.empty() ? "" : dir.path.string() + c.prefix;
    CapturedRun run = RunFilter({argument}, dir.path.string() + c.directory);
    EXPECT_EQ(run.status, kExitInDoubt);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(LogMessagesFromBytes(ReadFile(files + "log.txt")), kFullRun);
  }
}

TEST_F(RunDriver, OnlyTheFirstArgumentCounts) {
  ASSERT_EQ(mkdir((temp / "first").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((temp / "second").c_str(), 0755), 0);
  PlaceConfiguration(temp / "first/", {Content::kFile, Content::kFile, kDisabledList});
  CapturedRun run = RunFilter({temp / "first/", temp / "second/", "third"}, temp.path.string());
  EXPECT_EQ(run.status, kExitInDoubt);
  EXPECT_EQ(LogMessagesFromBytes(ReadFile(temp / "first/log.txt")), kFullRun);
  EXPECT_FALSE(std::filesystem::exists(temp / "second/log.txt"));
}

TEST_F(RunDriver, SecondRunAppendsToTheLog) {
  PlaceConfiguration(prefix, {Content::kFile, Content::kFile, kDisabledList});
  WriteFile(prefix + "log.txt", "an earlier line\r\n");
  EXPECT_EQ(RunFilter({prefix}, rootDir).status, kExitInDoubt);
  EXPECT_EQ(RunFilter({prefix}, rootDir).status, kExitInDoubt);
  std::vector<std::string> expected = {"[bad stamp ''] an earlier line"};
  expected.insert(expected.end(), kFullRun.begin(), kFullRun.end());
  expected.insert(expected.end(), kFullRun.begin(), kFullRun.end());
  std::string bytes = ReadFile(prefix + "log.txt");
  EXPECT_EQ(LogMessagesFromBytes(bytes), expected);
  // Every line ends in CR LF, nothing else.
  EXPECT_EQ(bytes.back(), '\n');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      EXPECT_EQ(bytes[i - 1], '\r') << "at " << i;
    }
  }
  // The configuration files are opened for writing but never changed.
  EXPECT_EQ(ReadFile(prefix + "1C_TELK2.dat"), kRuleText);
  EXPECT_EQ(ReadFile(prefix + "1C_BASE2.dat"), kDisabledList);
}

TEST_F(RunDriver, UnopenableLogIsReportedOnStandardErrorOnce) {
  ASSERT_EQ(mkdir((prefix + "log.txt").c_str(), 0755), 0);
  PlaceConfiguration(prefix, {Content::kFile, Content::kFile, kDisabledList});
  CapturedRun run = RunFilter({prefix}, rootDir);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // One line, in UTF-8 on the terminal.
  EXPECT_EQ(
      run.err,
      Utf8FromCp1251(Message({msg::kLogUnwritable, prefix, "log.txt): ", RunSystemText(EISDIR)})) +
          "\n");
  EXPECT_TRUE(std::filesystem::is_empty(prefix + "log.txt"));
  // The early exits keep their status without a log.
  std::filesystem::remove(prefix + "1C_TELK2.dat");
  EXPECT_EQ(RunFilter({prefix}, rootDir).status, 1);
}

// A log that stops taking lines half-way: the run goes on to its end, says so once on
// standard error, and ends with status 2.
TEST_F(RunDriver, LogWriteFailureIsReportedOnce) {
  PlaceConfiguration(prefix, {Content::kFile, Content::kFile, kDisabledList});
  // Room for the first three lines (and for the captured standard error), not for the
  // summary.
  CapturedRun run = RunFilterWithFileSizeLimit({prefix}, rootDir, 200);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(
      run.err,
      Utf8FromCp1251(Message({msg::kLogUnwritable, prefix, "log.txt): ", RunSystemText(EFBIG)})) +
          "\n");
  std::vector<std::string> messages = LogMessagesFromBytes(ReadFile(prefix + "log.txt"));
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 3),
            std::vector<std::string>(kFullRun.begin(), kFullRun.begin() + 3));
}

// Enabled entries reach the pipeline, in list order; disabled ones never do. The
// archives do not exist, so each base stops early inside the pipeline and the run goes
// on to its end.
TEST_F(RunDriver, EveryEnabledBaseInOrder) {
  const std::string list = inDir + "\r\n" + outDir +
                           "\r\n1,First,first.zip\r\n0,Skipped,s.zip\r\n10,Second,second.zip\r\n"
                           "\r\n1,Third,third.zip";
  PlaceConfiguration(prefix, {Content::kFile, Content::kFile, std::string_view(list)});
  CapturedRun run = RunFilter({prefix}, rootDir);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out + run.err, "");
  std::vector<std::string> messages = LogMessagesFromBytes(ReadFile(prefix + "log.txt"));
  ASSERT_GE(messages.size(), 5u);
  EXPECT_EQ(messages[messages.size() - 2], SummaryLine({0, 3, 1}));
  EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 3),
            std::vector<std::string>(kFullRun.begin(), kFullRun.begin() + 3));
  EXPECT_EQ(messages.back(), Text(msg::kStop));
  std::vector<std::string> started;
  for (const std::string& message : messages) {
    if (message.ends_with(msg::kArchiveStarted))
      started.push_back(message);
  }
  const std::string suffix = Text(msg::kArchiveStarted);
  EXPECT_EQ(started,
            (std::vector<std::string>{"-First" + suffix, "-Second" + suffix, "-Third" + suffix}));
}

}  // namespace
