// Whole runs of build/bin/exfilter over a prefix in a temporary directory, with real
// archives made and read by exarc.
#include <gtest/gtest.h>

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

#include "log/messages.h"
#include "platform/process.h"
#include "testing/test_support.h"
#include "testing/whole_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Files;
using testing_support::LogMessages;
using testing_support::Message;
using testing_support::ReadFile;
using testing_support::WriteFile;

// A small exchange in the writer's own layout: two documents (the first with a row
// table of two rows) and a catalog "214" with one item.
constexpr std::string_view kExchange =
    "{\"HDR\",\r\n"
    "{\"Documents\",\r\n"
    "{Inv,\r\n"
    "{\"1\",\"A\"},\r\n"
    "{\"s\",\r\n"
    "{\"t\",\r\n"
    "{Goods,\r\n"
    "{\"g1\"},\r\n"
    "{\"g2\"}}}}},\r\n"
    "{Inv,\r\n"
    "{\"2\",\"B\"}}},\r\n"
    "{\"References\",\r\n"
    "{214,\r\n"
    "{\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"}}}}\r\n";

// kExchange for a base whose rules keep only document "1": the 214 item is rewritten.
constexpr std::string_view kFiltered =
    "{\"HDR\",\r\n"
    "{\"Documents\",\r\n"
    "{Inv,\r\n"
    "{\"1\",\"A\"},\r\n"
    "{\"s\",\r\n"
    "{\"t\",\r\n"
    "{Goods,\r\n"
    "{\"g1\"},\r\n"
    "{\"g2\"}}}}}},\r\n"
    "{\"References\",\r\n"
    "{214,\r\n"
    "{\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"0|0|\",\"9\"}}}}\r\n";

// kExchange for a base without rules: only field 8 of the 214 item changes.
std::string RewrittenOnly() {
  std::string text(kExchange);
  const std::string_view field8 = "\"8\",\"9\"";
  return text.replace(text.find(field8), field8.size(), "\"0|0|\",\"9\"");
}

constexpr std::string_view kRules = "B1,1,Inv,2,2,\"A\"\r\n";

std::string Line(std::string_view name, std::string_view message) {
  return Message({"-", name, message});
}

std::string PathLine(std::string_view name, std::string_view message, const fs::path& path) {
  return Message({"-", name, message, path.string(), msg::kPathClose});
}

std::string Count(std::string_view text, int count) {
  return Message({text, std::to_string(count)});
}

// The log lines of a base that went through, for kExchange and kRules.
std::vector<std::string> SuccessLines(std::string_view name, int documentsAfter) {
  return {Line(name, msg::kArchiveStarted),
          Line(name, msg::kLoading),
          Line(name, msg::kDocuments),
          Count(msg::kDocumentsBefore, 2),
          Count(msg::kDocumentsAfter, documentsAfter),
          Line(name, msg::kCatalogs),
          Count(msg::kCatalogItemsBefore, 2),
          Count(msg::kCatalogItemsAfter, 2),
          Line(name, msg::kWriteStarted),
          Line(name, msg::kWriteFinished)};
}

std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::string> Framed(std::vector<std::string> bases) {
  return Concat({{std::string(msg::kStart), std::string(msg::kLoadingRuleFile),
                  std::string(msg::kLoadingBaseList)},
                 bases,
                 {std::string(msg::kStop)}});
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
            Framed(Concat({SuccessLines("B1", 1), SuccessLines("B2", 2), SuccessLines("B3", 1)})));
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

  EXPECT_EQ(Log(), Framed(SuccessLines("B1", 1)));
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
  WriteBases({"1,B1,lf.zip", "1,B1,one.zip"});

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(ReadArchive(out / "lf.zip"), (Files{{"1CV77.DAT", RewrittenOnly()}}));
  EXPECT_EQ(ReadArchive(out / "one.zip"), (Files{{"1CV77.DAT", RewrittenOnly()}}));
}

TEST_F(WholeRun, DataFileNames) {
  struct Case {
    Files archive;
    Files expected;
  };
  const std::string data(kExchange);
  const std::string filtered(kFiltered);
  const std::vector<Case> cases = {
      {{{"1Cv77Chs.dat", data}}, {{"1Cv77Chs.dat", filtered}}},
      // Both names: only 1CV77.DAT is filtered, the other is packed unchanged.
      {{{"1CV77.DAT", data}, {"1Cv77Chs.dat", data}},
       {{"1CV77.DAT", filtered}, {"1Cv77Chs.dat", data}}},
      // Letter case does not matter; the file keeps its own name.
      {{{"1cv77.dat", data}}, {{"1cv77.dat", filtered}}},
      {{{"1CV77CHS.DAT", data}}, {{"1CV77CHS.DAT", filtered}}},
  };
  for (const Case& c : cases) {
    fs::remove(out / "b1.zip");
    fs::remove(in / "b1.zip");
    MakeArchive(in / "b1.zip", c.archive);
    WriteBases({"1,B1,b1.zip"});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadArchive(out / "b1.zip"), c.expected) << c.archive.begin()->first;
  }
}

TEST_F(WholeRun, NoDataFileAbandonsTheBaseAndTheNextOneTakesTheNextNumber) {
  MakeArchive(in / "empty.zip", {{"readme.txt", "no data here"}});
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  WriteFile(out / "empty.zip", "old");
  WriteBases({"1,B0,empty.zip", "1,B0,missing.zip", "1,B1,b1.zip"});

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(Log(),
            Framed(Concat({{Line("B0", msg::kArchiveStarted), Line("B0", msg::kUnpackFailed),
                            Line("B0", msg::kArchiveStarted), Line("B0", msg::kUnpackFailed)},
                           SuccessLines("B1", 1)})));
  // The failed bases keep their work directories, with what was extracted.
  EXPECT_EQ(Entries(in / "TEMP0"), (std::vector<std::string>{"readme.txt"}));
  EXPECT_TRUE(Entries(in / "TEMP1").empty());
  EXPECT_TRUE(fs::is_directory(in / "TEMP1"));
  EXPECT_FALSE(fs::exists(in / "TEMP2"));
  EXPECT_EQ(ReadFile(out / "empty.zip"), "old");
}

TEST_F(WholeRun, TakenWorkDirectoryNamesArePassedOver) {
  WriteFile(in / "TEMP0", "a file");
  fs::create_directory(in / "TEMP1");
  WriteFile(in / "TEMP1" / "kept", "x");
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,b1.zip"});
  std::string exfilterWithArchiver = WithArchiver(
      "printf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/args\"\nexec " + exarc + " \"$@\"\n");

  EXPECT_EQ(Run(exfilterWithArchiver), 0);

  EXPECT_EQ(Log(), Framed(SuccessLines("B1", 1)));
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

  EXPECT_EQ(Log(), Framed(SuccessLines("B1", 1)));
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

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(Log(), Framed({Line("B1", msg::kArchiveStarted), Line("B1", msg::kUnpackFailed)}));
  EXPECT_TRUE(fs::is_directory(in / "TEMP0"));
  EXPECT_EQ(ReadFile(out / "b1.zip"), "old");
}

TEST_F(WholeRun, DataFileThatIsNotOneCompleteBraceText) {
  const std::vector<std::string> broken = {
      "{\"HDR\",\r\n{\"Documents\",\r\n{Inv,\r\n",  // input ends inside open lists
      "{\"HDR\"}}\r\n",                             // a "}" with no list open
      "",                                           // nothing at all
      "no braces at all\r\n",
      "{{\"Documents\",{Inv}}}\r\n",  // the root list does not begin with a text item
      "{}\r\n",                       // an empty root list
  };
  for (const std::string& data : broken) {
    fs::remove_all(in);
    fs::create_directory(in);
    fs::remove(root / "log.txt");
    MakeArchive(in / "b1.zip", {{"1CV77.DAT", data}});
    WriteFile(out / "b1.zip", "old");
    WriteBases({"1,B1,b1.zip"});

    EXPECT_EQ(Run(), 0);

    EXPECT_EQ(Log(), Framed({Line("B1", msg::kArchiveStarted), Line("B1", msg::kLoading),
                             PathLine("B1", msg::kDataFormatFailed, in / "TEMP0" / "1CV77.DAT")}))
        << data;
    EXPECT_EQ(ReadFile(in / "TEMP0" / "1CV77.DAT"), data);
    EXPECT_EQ(ReadFile(out / "b1.zip"), "old");
  }
}

TEST_F(WholeRun, WorkDirectoryThatCannotBeCreated) {
  WriteBases({"1,B1,b1.zip"});
  fs::remove_all(in);  // the source directory is missing

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(Log(), Framed({Line("B1", msg::kArchiveStarted),
                           PathLine("B1", msg::kWorkDirFailed, in.string() + "/TEMP0/")}));
}

TEST_F(WholeRun, MissingTargetDirectoryIsAPackingFailure) {
  MakeArchive(in / "b1.zip", {{"1CV77.DAT", std::string(kExchange)}});
  WriteBases({"1,B1,b1.zip"});
  fs::remove_all(out);

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(Log(), Framed(Concat({SuccessLines("B1", 1), {Line("B1", msg::kPackFailed)}})));
  EXPECT_FALSE(fs::exists(out));  // not created
  // The work directory stays, with the rewritten data file.
  EXPECT_EQ(ReadFile(in / "TEMP0" / "1CV77.DAT"), kFiltered);
}

TEST_F(WholeRun, FailedPackingLeavesTheOldTargetAndNoTemporaryPlace) {
  struct Case {
    const char* what;
    std::string packCommand;  // what the stand-in archiver does for "a"
  };
  const std::vector<Case> cases = {
      {"archiver fails after writing", "echo half > \"$6\"; exit 3"},
      {"archiver reports success but writes nothing", "exit 0"},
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

    EXPECT_EQ(Run(program), 0);

    EXPECT_EQ(Log(), Framed(Concat({SuccessLines("B1", 1), {Line("B1", msg::kPackFailed)}})))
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

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(Log(), Framed(Concat({SuccessLines("B1", 1), {Line("B1", msg::kPackFailed)}})));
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

  EXPECT_EQ(Log(), Framed(SuccessLines("B1", 1)));
  EXPECT_EQ(ReadFile(out / "b2.zip"), "another base's archive");
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"b2.zip"}));
  EXPECT_EQ(ReadArchive(root / "b2.zip"), (Files{{"1CV77.DAT", std::string(kFiltered)}}));
}

TEST_F(WholeRun, DataFileThatCannotBeOpened) {
  WriteBases({"1,B1,b1.zip"});
  // The stand-in archiver leaves a directory where the data file should be.
  std::string program = WithArchiver("[ \"$1\" = e ] && mkdir \"$7/1CV77.DAT\"\nexit 0\n");

  EXPECT_EQ(Run(program), 0);

  EXPECT_EQ(Log(), Framed({Line("B1", msg::kArchiveStarted),
                           PathLine("B1", msg::kDataOpenFailed, in / "TEMP0" / "1CV77.DAT")}));
  EXPECT_TRUE(fs::is_directory(in / "TEMP0" / "1CV77.DAT"));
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
  WriteFile(out / "b1.zip", "old");
  WriteBases({"1,B1,b1.zip"});

  EXPECT_EQ(RunWithFileSizeLimit(exfilter, root.string() + "/", data.size() + 1000), 0);

  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], Line("B1", msg::kWriteStarted));
  EXPECT_EQ(log[log.size() - 2], PathLine("B1", msg::kDataWriteFailed, in / "TEMP0" / "1CV77.DAT"));
  EXPECT_EQ(log.back(), std::string(msg::kStop));
  EXPECT_EQ(ReadFile(out / "b1.zip"), "old");
}
#endif

}  // namespace
