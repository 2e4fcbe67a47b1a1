// Tests of the run driver as the real program in a temporary directory: the log lines
// of every way a run can stop, the exit status, and silence on the console.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "log/messages.h"
#include "testing/test_support.h"

namespace {

using testing_support::LogMessagesFromBytes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kExfilter = testing_support::BuildProgram("exfilter");

using RunResult = testing_support::ProgramRun;

// Runs exfilter with the arguments (none at all when the vector is empty) in the
// working directory.
RunResult RunFilter(const std::vector<std::string>& arguments, const std::string& workingDir) {
  std::vector<std::string> argv = {kExfilter};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return testing_support::RunCaptured(argv, workingDir);
}

std::string Text(std::string_view message) {
  return std::string(message);
}

// What stands at a configuration file's path.
enum class Content { kMissing, kDirectory, kFile };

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
}

// Puts the two configuration files under the prefix.
void PlaceConfiguration(const std::string& prefix, const Configuration& configuration) {
  Place(prefix + "1C_TELK2.dat", configuration.rules, kRuleText);
  Place(prefix + "1C_BASE2.dat", configuration.baseList, configuration.baseListText);
}

// A base list whose every entry is disabled: no base reaches the pipeline.
constexpr char kDisabledList[] =
    "/nonexistent/in\r\n/nonexistent/out\r\n0,B1,b1.zip\r\n2,B2,b2.zip\r\n 1,B3,b3.zip\r\n";

const std::vector<std::string> kFullRun = {Text(msg::kStart), Text(msg::kLoadingRuleFile),
                                           Text(msg::kLoadingBaseList), Text(msg::kStop)};

struct DriverCase {
  const char* name;
  Configuration configuration;
  int status;
  std::vector<std::string> messages;
};

TEST(RunDriver, StopsAndFullRuns) {
  const std::vector<DriverCase> cases = {
      {"rule file missing",
       {Content::kMissing, Content::kFile, kDisabledList},
       1,
       {Text(msg::kStart), Text(msg::kNoRuleFile)}},
      {"rule file does not open",
       {Content::kDirectory, Content::kFile, kDisabledList},
       1,
       {Text(msg::kStart), Text(msg::kCannotOpenRuleFile)}},
      {"base list missing",
       {Content::kFile, Content::kMissing, ""},
       1,
       {Text(msg::kStart), Text(msg::kLoadingRuleFile), Text(msg::kNoBaseList)}},
      {"base list does not open",
       {Content::kFile, Content::kDirectory, ""},
       1,
       {Text(msg::kStart), Text(msg::kLoadingRuleFile), Text(msg::kCannotOpenBaseList)}},
      {"every entry disabled", {Content::kFile, Content::kFile, kDisabledList}, 0, kFullRun},
      {"directory lines only, no final line break",
       {Content::kFile, Content::kFile, "/nonexistent/in\r\n/nonexistent/out"},
       0,
       kFullRun},
      {"directory lines only, with a final line break",
       {Content::kFile, Content::kFile, "/nonexistent/in\n/nonexistent/out\n"},
       0,
       kFullRun},
      {"empty base list", {Content::kFile, Content::kFile, ""}, 0, kFullRun},
  };
  for (const DriverCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string prefix = dir.path.string() + "/";
    PlaceConfiguration(prefix, c.configuration);
    RunResult run = RunFilter({prefix}, dir.path.string());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(LogMessagesFromBytes(ReadFile(prefix + "log.txt")), c.messages);
  }
}

TEST(RunDriver, NoArgumentLogsInTheWorkingDirectory) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "cwd").c_str(), 0755), 0);
  // Configuration files in the working directory do not matter without an argument.
  PlaceConfiguration(dir / "cwd/", {Content::kFile, Content::kFile, kDisabledList});
  RunResult run = RunFilter({}, dir / "cwd");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(LogMessagesFromBytes(ReadFile(dir / "cwd/log.txt")),
            std::vector<std::string>{Text(msg::kTooFewArguments)});
  // Two blanks after the stamp's colon: the stamp's own and the message's.
  EXPECT_NE(ReadFile(dir / "cwd/log.txt").find(":  \xCF"), std::string::npos);
}

TEST(RunDriver, PrefixIsGluedOnUnchanged) {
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
    RunResult run = RunFilter({argument}, dir.path.string() + c.directory);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(LogMessagesFromBytes(ReadFile(files + "log.txt")), kFullRun);
  }
}

TEST(RunDriver, OnlyTheFirstArgumentCounts) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "first").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "second").c_str(), 0755), 0);
  PlaceConfiguration(dir / "first/", {Content::kFile, Content::kFile, kDisabledList});
  RunResult run = RunFilter({dir / "first/", dir / "second/", "third"}, dir.path.string());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(LogMessagesFromBytes(ReadFile(dir / "first/log.txt")), kFullRun);
  EXPECT_FALSE(std::filesystem::exists(dir / "second/log.txt"));
}

TEST(RunDriver, SecondRunAppendsToTheLog) {
  TempDir dir;
  const std::string prefix = dir.path.string() + "/";
  PlaceConfiguration(prefix, {Content::kFile, Content::kFile, kDisabledList});
  WriteFile(prefix + "log.txt", "an earlier line\r\n");
  EXPECT_EQ(RunFilter({prefix}, dir.path.string()).status, 0);
  EXPECT_EQ(RunFilter({prefix}, dir.path.string()).status, 0);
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

TEST(RunDriver, UnopenableLogLosesLinesOnly) {
  TempDir dir;
  const std::string prefix = dir.path.string() + "/";
  ASSERT_EQ(mkdir((prefix + "log.txt").c_str(), 0755), 0);
  PlaceConfiguration(prefix, {Content::kFile, Content::kFile, kDisabledList});
  RunResult run = RunFilter({prefix}, dir.path.string());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(prefix + "log.txt"));
  // The early exits keep their status without a log.
  std::filesystem::remove(prefix + "1C_TELK2.dat");
  EXPECT_EQ(RunFilter({prefix}, dir.path.string()).status, 1);
}

// Enabled entries reach the pipeline, in list order; disabled ones never do. The
// archives do not exist, so each base stops early inside the pipeline and the run goes
// on to its end.
TEST(RunDriver, EveryEnabledBaseInOrder) {
  TempDir dir;
  const std::string prefix = dir.path.string() + "/";
  ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
  const std::string list = dir / "in" + "\r\n" + dir / "out" +
                           "\r\n1,First,first.zip\r\n0,Skipped,s.zip\r\n10,Second,second.zip\r\n"
                           "\r\n1,Third,third.zip";
  PlaceConfiguration(prefix, {Content::kFile, Content::kFile, std::string_view(list)});
  RunResult run = RunFilter({prefix}, dir.path.string());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out + run.err, "");
  std::vector<std::string> messages = LogMessagesFromBytes(ReadFile(prefix + "log.txt"));
  ASSERT_GE(messages.size(), 4u);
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
