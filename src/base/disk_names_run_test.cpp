// Whole runs over Cyrillic names on a POSIX disk: the configuration says them in
// Windows-1251, the disk holds them in UTF-8 (as scp, rsync and Samba deliver them) or,
// in older deployments, as the raw Windows-1251 bytes. The run finds either, prefers
// UTF-8, makes new names in UTF-8 and writes every path in its log in Windows-1251.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "log/messages.h"
#include "platform/cp1251.h"
#include "platform/path.h"
#include "platform/path_state.h"
#include "testing/exchange_fixture.h"
#include "testing/test_support.h"
#include "testing/whole_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Files;
using testing_support::Message;
using testing_support::ReadFile;
using testing_support::RunCaptured;
using testing_support::WriteFile;
using namespace testing_support::exchange;

// "склад19" and "вход", "выход" in Windows-1251.
const std::string kStore =
    "\xF1\xEA\xEB\xE0\xE4"
    "19";
const std::string kIn = "\xE2\xF5\xEE\xE4";
const std::string kOut = "\xE2\xFB\xF5\xEE\xE4";
// "обмен", the prefix's directory.
const std::string kRoot = "\xEE\xE1\xEC\xE5\xED";

std::string Utf8(const std::string& cp1251) {
  return Utf8FromCp1251(cp1251);
}

std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The delivery line: the path as the configuration says it, the size of the file on
// disk.
std::string DeliveredAs(const std::string& shown, const std::string& onDisk) {
  std::uint64_t size = 0;
  EXPECT_TRUE(RegularFileSize(onDisk, size)) << onDisk;
  return Reason({msg::kDelivered, shown, msg::kBytes, std::to_string(size)});
}

// No name of the test is in the log in UTF-8.
void ExpectNoUtf8Names(const std::string& log) {
  for (const std::string& name : {kStore, kIn, kOut, kRoot})
    EXPECT_EQ(log.find(Utf8(name)), std::string::npos) << Utf8(name);
}

class CyrillicNames : public testing_support::WholeRunTest {
 protected:
  using WholeRunTest::WholeRunTest;
  void SetUp() override {
    WholeRunTest::SetUp();
    WriteRules(kRules);
  }
};

// The archive name alone is Cyrillic: each form of the source archive and of an old
// target, and the target the run delivers.
TEST_F(CyrillicNames, ArchiveNameInEitherForm) {
  const std::string configured = kStore + ".7z";
  const std::string utf8 = Utf8(configured);
  const std::string raw = configured;
  struct Case {
    const char* name;
    std::vector<std::string> sourceNames;  // the first holds the exchange
    std::vector<std::string> oldTargets;
    std::string delivered;  // the target's name on disk
  };
  const std::vector<Case> cases = {
      {"UTF-8 archive, new target in UTF-8", {utf8}, {}, utf8},
      {"raw archive, new target in UTF-8", {raw}, {}, utf8},
      {"raw archive, old raw target replaced", {raw}, {raw}, raw},
      {"UTF-8 and raw archives: the UTF-8 one", {utf8, raw}, {utf8, raw}, utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(inDir);
    fs::remove_all(outDir);
    fs::remove(prefix + "log.txt");
    fs::create_directory(inDir);
    fs::create_directory(outDir);
    MakeArchive(JoinPath(inDir, c.sourceNames[0]), {{"1CV77.DAT", std::string(kExchange)}});
    // A second source form is not an archive at all: taking it would fail the base.
    for (std::size_t i = 1; i < c.sourceNames.size(); ++i)
      WriteFile(JoinPath(inDir, c.sourceNames[i]), "not an archive");
    for (const std::string& old : c.oldTargets)
      WriteFile(JoinPath(outDir, old), "old");
    WriteBases({"1,B1," + configured});

    EXPECT_EQ(Run(), 0);

    const std::string target = JoinPath(outDir, c.delivered);
    EXPECT_EQ(
        Log(),
        Framed(Concat({SuccessLines("B1", 1), {DeliveredAs(JoinPath(outDir, configured), target)}}),
               {1, 0, 0}));
    ExpectNoUtf8Names(ReadFile(prefix + "log.txt"));
    EXPECT_EQ(ReadArchive(target), (Files{{"1CV77.DAT", std::string(kFiltered)}}));
    // Only the delivered form changed; the source archives stay as they were.
    std::vector<std::string> targets = c.oldTargets;
    if (std::find(targets.begin(), targets.end(), c.delivered) == targets.end())
      targets.push_back(c.delivered);
    EXPECT_EQ(Entries(outDir), Sorted(targets));
    for (const std::string& old : c.oldTargets) {
      if (old != c.delivered) {
        EXPECT_EQ(ReadFile(JoinPath(outDir, old)), "old");
      }
    }
    EXPECT_EQ(Entries(inDir), Sorted(c.sourceNames));
  }
}

// Both directory lines Cyrillic, the directories made in UTF-8 on disk; the prefix, as
// a Linux shell passes it, in UTF-8 too.
class Utf8Directories : public CyrillicNames {
 protected:
  Utf8Directories() : CyrillicNames(Utf8(kRoot), Utf8(kIn), Utf8(kOut)) {}
  const std::string shownRoot = temp / kRoot;

  // The base list as a Windows machine would have written it.
  void WriteWindowsBases(const std::vector<std::string>& entries) {
    std::string text = shownRoot + "/" + kIn + "\r\n" + shownRoot + "/" + kOut + "\r\n";
    for (const std::string& entry : entries)
      text += entry + "\r\n";
    WriteFile(prefix + "1C_BASE2.dat", text);
  }
};

TEST_F(Utf8Directories, DeliversAndLogsEveryPathInWindows1251) {
  const std::string configured = kStore + ".zip";
  MakeArchive(JoinPath(inDir, Utf8(configured)), {{"1CV77.DAT", std::string(kExchange)}});
  // A damaged archive: exarc's own line names its path, in UTF-8 as exarc took it.
  MakeArchive(JoinPath(inDir, "b2.zip"), {{"1CV77.DAT", std::string(kExchange)}});
  const std::string bytes = ReadFile(JoinPath(inDir, "b2.zip"));
  WriteFile(JoinPath(inDir, Utf8(kStore) + "-2.zip"), bytes.substr(0, bytes.size() / 2));
  fs::remove(JoinPath(inDir, "b2.zip"));
  WriteRules(std::string(kRules) + "B2,1,Inv,2,2,\"A\"\r\nB3,1,Inv,2,2,\"A\"\r\n");
  WriteWindowsBases({"1,B1," + configured, "1,B2," + kStore + "-2.zip", "1,B3," + kStore + ".rar"});

  EXPECT_EQ(Run(), 2);

  const std::string shownIn = shownRoot + "/" + kIn;
  const std::string shownOut = shownRoot + "/" + kOut;
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u + 11u + 3u + 3u + 2u) << ReadFile(prefix + "log.txt");
  // exarc's words after the path vary with the damage.
  const std::string damaged = JoinPath(shownIn, kStore + "-2.zip");
  const std::string reason =
      Message({"     ", msg::kReasonArchiverCode, "1 (", damaged, "): exarc: ", damaged, ": "});
  EXPECT_TRUE(log[16].starts_with(reason)) << log[16];
  log[16] = "(reason)";
  EXPECT_EQ(
      log,
      Framed(
          Concat({SuccessLines("B1", 1),
                  {DeliveredAs(JoinPath(shownOut, configured), JoinPath(outDir, Utf8(configured)))},
                  {Line("B2", msg::kArchiveStarted), Line("B2", msg::kUnpackFailed), "(reason)"},
                  {Line("B3", msg::kArchiveStarted), Line("B3", msg::kUnpackFailed),
                   Reason({msg::kReasonArchiveMissing, JoinPath(shownIn, kStore + ".rar"),
                           "): ", testing_support::RunSystemText(ENOENT)})}}),
          {1, 2, 0}));
  ExpectNoUtf8Names(ReadFile(prefix + "log.txt"));
  EXPECT_EQ(Entries(outDir), std::vector<std::string>{Utf8(configured)});

  // The check finds both directories and the archive in UTF-8, and says so.
  const testing_support::CapturedRun check = RunCaptured({exfilter, "--check", prefix}, rootDir);
  const std::string found = Utf8(std::string(msg::kReportNamesUtf8));
  EXPECT_TRUE(check.out.starts_with(Utf8(std::string(msg::kReportCheckTitle) + shownRoot + "/\n")))
      << check.out;
  for (const std::string& line :
       {Utf8(std::string(msg::kReportSourceDirectory) + shownIn +
             std::string(msg::kReportWritable)) +
            found,
        Utf8(std::string(msg::kReportTargetDirectory) + shownOut +
             std::string(msg::kReportWritable)) +
            found,
        Utf8(std::string(msg::kReportArchiveFound) + JoinPath(shownIn, configured))})
    EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
  EXPECT_NE(check.out.find(found + ")"), std::string::npos) << check.out;
}

// The same directories as the raw Windows-1251 bytes, as older deployments have them:
// still found, and the check says which form.
class RawDirectories : public CyrillicNames {
 protected:
  RawDirectories() : CyrillicNames("run", kIn, kOut) {}
};

TEST_F(RawDirectories, StillFound) {
  MakeArchive(JoinPath(inDir, "b1.zip"), {{"1CV77.DAT", std::string(kExchange)}});
  // A damaged archive named in UTF-8 in the raw directory: exarc's line names a path of
  // both forms, and the log still has it in Windows-1251 alone.
  WriteFile(JoinPath(inDir, Utf8(kStore) + ".zip"), "damaged");
  WriteRules(std::string(kRules) + "B2,1,Inv,2,2,\"A\"\r\n");
  WriteBases({"1,B1,b1.zip", "1,B2," + kStore + ".zip"});

  EXPECT_EQ(Run(), 2);

  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 3u + 11u + 3u + 2u) << ReadFile(prefix + "log.txt");
  const std::string damaged = JoinPath(inDir, kStore + ".zip");
  const std::string reason =
      Message({"     ", msg::kReasonArchiverCode, "1 (", damaged, "): exarc: ", damaged, ": "});
  EXPECT_TRUE(log[16].starts_with(reason)) << log[16];
  log[16] = "(reason)";
  EXPECT_EQ(log, Framed(Concat({DeliveredLines("B1", 1, JoinPath(outDir, "b1.zip")),
                                {Line("B2", msg::kArchiveStarted), Line("B2", msg::kUnpackFailed),
                                 "(reason)"}}),
                        {1, 1, 0}));
  ExpectNoUtf8Names(ReadFile(prefix + "log.txt"));
  EXPECT_EQ(ReadArchive(JoinPath(outDir, "b1.zip")),
            (Files{{"1CV77.DAT", std::string(kFiltered)}}));
  const testing_support::CapturedRun check = RunCaptured({exfilter, "--check", prefix}, rootDir);
  EXPECT_NE(check.out.find(Utf8(inDir + std::string(msg::kReportWritable) +
                                std::string(msg::kReportNamesWindows1251))),
            std::string::npos)
      << check.out;
}

}  // namespace
