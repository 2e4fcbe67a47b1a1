// Tests of the exarc program as the filter runs it: archives of the real tools in,
// archives for the real tools out, hostile and damaged input, bad command lines.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exarc/exarc_test_support.h"

namespace {

namespace fs = std::filesystem;

using exarc_testing::ExtractCommand;
using exarc_testing::Files;
using exarc_testing::Finished;
using exarc_testing::kExarc;
using exarc_testing::PackCommand;
using exarc_testing::ReadBytes;
using exarc_testing::RegularFilesIn;
using exarc_testing::RunTool;
using exarc_testing::WriteBytes;
using exarc_testing::WriteFiles;

// "Отчёт.txt" and "Привет.txt" in the forms they take on disk and in archives.
const std::string kReportCp1251 = "\xCE\xF2\xF7\xB8\xF2.txt";
const std::string kReportUtf8 = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt";
const std::string kHelloCp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2.txt";
const std::string kHelloCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2.txt";

// A data file larger than the archiver's 1 MB blocks: CR LF lines of Windows-1251
// text, with a run of every byte value now and then so that it is not only text.
std::string DataFileContent() {
  std::string content;
  unsigned state = 12345;
  for (int line = 0; content.size() < 2'500'000; ++line) {
    content += "{\"\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2\",\"" + std::to_string(line) + "\",\"";
    for (int i = 0; i < 40; ++i) {
      state = state * 1103515245u + 12345u;
      content.push_back(static_cast<char>(0xC0 + (state >> 16) % 64));
    }
    content += "\"}\r\n";
    if (line % 997 == 0) {
      for (int byte = 0; byte < 256; ++byte)
        content.push_back(static_cast<char>(byte));
    }
  }
  return content;
}

const std::string& DataFile() {
  static const std::string content = DataFileContent();
  return content;
}

// Every path under `directory`, relative to it, links not followed.
std::set<std::string> TreeOf(const fs::path& directory) {
  std::set<std::string> paths;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(directory))
    paths.insert(fs::relative(item.path(), directory).string());
  return paths;
}

// One entry of an archive that the tests write themselves, with names no well-behaved
// tool would produce.
struct TestEntry {
  std::string path;
  unsigned type;
  std::string data;      // a regular file's content, or a symbolic link's target
  std::string hardlink;  // when set, a hard link to this path
};

TestEntry File(std::string path, std::string data) {
  return {std::move(path), AE_IFREG, std::move(data), ""};
}
TestEntry Symlink(std::string path, std::string target) {
  return {std::move(path), AE_IFLNK, std::move(target), ""};
}
TestEntry HardLink(std::string path, std::string to) {
  return {std::move(path), AE_IFREG, "", std::move(to)};
}
TestEntry Special(std::string path, unsigned type) {
  return {std::move(path), type, "", ""};
}

enum class TestFormat { kPaxTar, kGnuTar, kZip };

// Writes `entries` with libarchive; false (with the reason logged) when it refused one.
bool WriteTestArchive(const fs::path& path, TestFormat format,
                      const std::vector<TestEntry>& entries) {
  archive* a = archive_write_new();
  int set = format == TestFormat::kPaxTar   ? archive_write_set_format_pax(a)
            : format == TestFormat::kGnuTar ? archive_write_set_format_gnutar(a)
                                            : archive_write_set_format_zip(a);
  bool written = set == ARCHIVE_OK && archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  for (const TestEntry& item : entries) {
    if (!written)
      break;
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    archive_entry_set_filetype(entry, item.type);
    archive_entry_set_perm(entry, 0644);
    if (!item.hardlink.empty())
      archive_entry_set_hardlink(entry, item.hardlink.c_str());
    if (item.type == AE_IFLNK)
      archive_entry_set_symlink(entry, item.data.c_str());
    if (item.type == AE_IFCHR)
      archive_entry_set_rdev(entry, makedev(1, 3));
    bool has_data = item.type == AE_IFREG && item.hardlink.empty();
    archive_entry_set_size(entry, has_data ? static_cast<la_int64_t>(item.data.size()) : 0);
    written = archive_write_header(a, entry) == ARCHIVE_OK &&
              (!has_data || archive_write_data(a, item.data.data(), item.data.size()) ==
                                static_cast<la_ssize_t>(item.data.size()));
    if (!written)
      ADD_FAILURE() << "test writer refused " << item.path << ": " << archive_error_string(a);
    archive_entry_free(entry);
  }
  written = archive_write_close(a) == ARCHIVE_OK && written;
  archive_write_free(a);
  return written;
}

class ExarcTest : public exarc_testing::DirectoryTest {
 protected:
  fs::path MakeDirectory(const fs::path& relative) {
    fs::create_directories(root_ / relative);
    return root_ / relative;
  }
};

// A process over its file size limit (prlimit --fsize, the tests' stand-in for a full
// disk) gets SIGXFSZ. Ignored here, which the child inherits, its write fails with EFBIG
// instead.
struct IgnoredFileSizeSignal {
  struct sigaction previous = {};
  IgnoredFileSizeSignal() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
  }
  ~IgnoredFileSizeSignal() { sigaction(SIGXFSZ, &previous, nullptr); }
};

// --- Extraction of what the real tools make ---------------------------------------

struct ToolArchive {
  const char* what;
  std::map<std::string, std::string> environment;
  std::vector<std::string> command;  // run in the source directory, the file names appended
  const char* archive;               // where the tool leaves it, relative to the test root
  Files sources;                     // under their names on disk
  Files extracted;                   // what exarc e must give back
};

TEST_F(ExarcTest, ExtractsTheArchivesOfRealTools) {
  const std::map<std::string, std::string> c_locale = {{"LC_ALL", "C"}};
  const std::map<std::string, std::string> utf8_locale = {{"LC_ALL", "C.UTF-8"}};
  const std::string text = "\xCF\xF0\xE8\xEC\xE5\xF0\r\n";
  const Files cp1251_sources = {{"1CV77.DAT", DataFile()}, {kReportCp1251, text}, {"empty", ""}};
  const Files utf8_sources = {{"1CV77.DAT", DataFile()}, {kReportUtf8, text}, {"empty", ""}};
  const std::vector<ToolArchive> cases = {
      {"zip, names as Windows-1251 bytes",
       c_locale,
       {"zip", "-q", "ARCHIVE"},
       "a.zip",
       cp1251_sources,
       cp1251_sources},
      {"zip, names as page 866 bytes",
       c_locale,
       {"zip", "-q", "ARCHIVE"},
       "a.zip",
       {{kHelloCp866, text}, {"1CV77.DAT", DataFile()}},
       {{kHelloCp1251, text}, {"1CV77.DAT", DataFile()}}},
      {"zip, stored",
       c_locale,
       {"zip", "-q", "-0", "ARCHIVE"},
       "a.zip",
       cp1251_sources,
       cp1251_sources},
      {"7zz 7z",
       utf8_locale,
       {"7zz", "a", "-bd", "-t7z", "ARCHIVE"},
       "a.7z",
       utf8_sources,
       cp1251_sources},
      {"7zz 7z, a name of signs only (code points below U+0100)",
       utf8_locale,
       {"7zz", "a", "-bd", "-t7z", "ARCHIVE"},
       "a.7z",
       {{"\xC2\xA7"
         "1.txt",
         text}},
       {{"\xA7"
         "1.txt",
         text}}},
      {"7zz zip",
       utf8_locale,
       {"7zz", "a", "-bd", "-tzip", "ARCHIVE"},
       "a.zip",
       utf8_sources,
       cp1251_sources},
      {"tar, names as bytes",
       c_locale,
       {"tar", "-cf", "ARCHIVE"},
       "a.tar",
       cp1251_sources,
       cp1251_sources},
      {"tar pax, UTF-8 names",
       utf8_locale,
       {"tar", "--format=pax", "-cf", "ARCHIVE"},
       "a.tar",
       utf8_sources,
       cp1251_sources},
      {"tar.gz", c_locale, {"tar", "-czf", "ARCHIVE"}, "a.tar.gz", cp1251_sources, cp1251_sources},
      {"gzip of one file",
       c_locale,
       {"gzip", "-k"},
       "src/1CV77.DAT.gz",
       {{"1CV77.DAT", DataFile()}},
       {{"1CV77.DAT", DataFile()}}},
  };
  for (const ToolArchive& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::path sources = MakeDirectory("src");
    fs::path work = MakeDirectory("work");
    WriteFiles(sources, c.sources);
    fs::path archive = root_ / c.archive;
    std::vector<std::string> command;
    for (const std::string& word : c.command)
      command.push_back(word == "ARCHIVE" ? archive.string() : word);
    for (const auto& [name, content] : c.sources)
      command.push_back(name);
    Finished made = RunTool(command, sources, c.environment);
    ASSERT_EQ(made.status, 0) << made.output;

    Finished extracted = RunTool(ExtractCommand(archive, work));
    EXPECT_EQ(extracted.status, 0) << extracted.output;
    std::set<std::string> others;
    EXPECT_TRUE(RegularFilesIn(work, &others) == c.extracted);
    EXPECT_TRUE(others.empty());
  }
}

// An existing file of the same name is replaced, as the filter's "-o+" asks.
TEST_F(ExarcTest, ExtractionOverwrites) {
  fs::path sources = MakeDirectory("src");
  fs::path work = MakeDirectory("work");
  WriteBytes(sources / "1CV77.DAT", "new");
  ASSERT_EQ(RunTool({"zip", "-q", (root_ / "a.zip").string(), "1CV77.DAT"}, sources).status, 0);
  WriteBytes(work / "1CV77.DAT", std::string(5000, 'o'));
  EXPECT_EQ(RunTool(ExtractCommand(root_ / "a.zip", work)).status, 0);
  EXPECT_EQ(ReadBytes(work / "1CV77.DAT"), "new");
}

TEST_F(ExarcTest, ExtractionThatCannotWriteExitsNonZero) {
  fs::path sources = MakeDirectory("src");
  fs::path work = MakeDirectory("work");
  WriteBytes(sources / "1CV77.DAT", DataFile());
  ASSERT_EQ(RunTool({"zip", "-q", (root_ / "a.zip").string(), "1CV77.DAT"}, sources).status, 0);
  IgnoredFileSizeSignal ignored;
  std::vector<std::string> command = ExtractCommand(root_ / "a.zip", work);
  command.insert(command.begin(), {"prlimit", "--fsize=100000"});
  Finished finished = RunTool(command);
  EXPECT_EQ(finished.status, 1) << finished.output;
}

// --- Archives exarc writes, checked by the real tools -------------------------------

struct PackCase {
  const char* target;
  std::vector<std::string> test;  // the tool's own integrity test; TARGET is replaced
  std::vector<std::string> list;  // its listing of the names
};

TEST_F(ExarcTest, PackedArchivesPassTheRealToolsAndReadBack) {
  const std::vector<PackCase> cases = {
      {"out.zip", {"unzip", "-t", "TARGET"}, {"unzip", "-l", "TARGET"}},
      {"out.7z", {"7zz", "t", "TARGET"}, {"7zz", "l", "TARGET"}},
      {"out.tar", {"tar", "-tvf", "TARGET"}, {"tar", "-tf", "TARGET"}},
      {"out.tar.gz", {"tar", "-tzvf", "TARGET"}, {"tar", "-tzf", "TARGET"}},
  };
  const Files packed = {
      {"1CV77.DAT", DataFile()}, {kReportCp1251, "\xD2\xE5\xEA\xF1\xF2\r\n"}, {"empty", ""}};
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.target);
    fs::remove_all(root_);
    fs::path work = MakeDirectory("work");
    WriteFiles(work, packed);
    // Neither is packed nor deleted: only regular files at the top count.
    MakeDirectory("work/sub");
    WriteBytes(work / "sub" / "inner", "inner");
    WriteBytes(root_ / "outside", "outside");
    fs::create_symlink(root_ / "outside", work / "link");
    fs::path target = root_ / c.target;

    Finished finished = RunTool(PackCommand(target, work));
    ASSERT_EQ(finished.status, 0) << finished.output;
    std::set<std::string> others;
    EXPECT_TRUE(RegularFilesIn(work, &others).empty());
    EXPECT_EQ(others, (std::set<std::string>{"link", "sub"}));
    EXPECT_EQ(ReadBytes(work / "sub" / "inner"), "inner");

    auto with_target = [&](std::vector<std::string> command) {
      for (std::string& word : command) {
        if (word == "TARGET")
          word = target.string();
      }
      return RunTool(command, root_, {{"LC_ALL", "C.UTF-8"}});
    };
    Finished tested = with_target(c.test);
    EXPECT_EQ(tested.status, 0) << tested.output;
    Finished listed = with_target(c.list);
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find(kReportUtf8), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("1CV77.DAT"), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find("inner"), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find("outside"), std::string::npos) << listed.output;

    fs::path again = MakeDirectory("again");
    Finished extracted = RunTool(ExtractCommand(target, again));
    EXPECT_EQ(extracted.status, 0) << extracted.output;
    EXPECT_TRUE(RegularFilesIn(again) == packed);
  }
}

// The name in a ZIP is flagged as UTF-8 (general purpose bit 11 of the local header).
TEST_F(ExarcTest, PackedZipNamesCarryTheUnicodeFlag) {
  fs::path work = MakeDirectory("work");
  WriteBytes(work / kReportCp1251, "x");
  ASSERT_EQ(RunTool(PackCommand(root_ / "out.zip", work)).status, 0);
  std::string zip = ReadBytes(root_ / "out.zip");
  ASSERT_GE(zip.size(), 30u);
  EXPECT_EQ(zip.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_NE(static_cast<unsigned char>(zip[7]) & 0x08, 0);
  EXPECT_NE(zip.find(kReportUtf8), std::string::npos);
}

TEST_F(ExarcTest, FormatFollowsTheExtensionInAnyCase) {
  const std::string zip("PK\x03\x04", 4);
  const std::string seven_zip("7z\xBC\xAF\x27\x1C", 6);
  // A gzip'd tar's header names nothing; that of one gzip'd file names it.
  const std::string tar_gz("\x1F\x8B\x08\x00", 4);
  const std::string gz("\x1F\x8B\x08\x08", 4);
  const std::string tar = "ustar";  // at offset 257
  struct Case {
    const char* target;
    const std::string& magic;
  };
  const std::vector<Case> cases = {
      {"a.zip", zip},     {"b.ZIP", zip},    {"c.7z", seven_zip},  {"d.7Z", seven_zip},
      {"e.tar", tar},     {"f.TaR", tar},    {"g.tar.gz", tar_gz}, {"h.TAR.GZ", tar_gz},
      {"i.tgz", tar_gz},  {"j.TGZ", tar_gz}, {"k.rar", zip},       {"l", zip},
      {"m.gz", gz},       {"n.GZ", gz},      {"o.dat.Gz", gz},     {"p.tgz.gz", gz},
      {"q.tar.zip", zip}, {"r.7z.tar", tar}, {"s.gz.zip", zip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    fs::path work = MakeDirectory("work");
    WriteBytes(work / "1CV77.DAT", "data");
    ASSERT_EQ(RunTool(PackCommand(root_ / c.target, work)).status, 0);
    std::string archive = ReadBytes(root_ / c.target);
    size_t offset = &c.magic == &tar ? 257 : 0;
    EXPECT_EQ(archive.substr(offset, c.magic.size()), c.magic);
  }
}

// --- Pack failures ------------------------------------------------------------------

struct PackFailure {
  const char* what;
  const char* target;  // relative to the test root
  std::map<std::string, std::string> environment;
  long file_size_limit;  // bytes any file may reach, the way a full disk stops it; 0: none
  Files work_files;
  const char* old_target;  // the content of a target that is already there, or nullptr
  bool work_directory_exists;
};

TEST_F(ExarcTest, FailedPackExitsNonZeroLeavesNoTargetAndKeepsTheFiles) {
  const Files data = {{"1CV77.DAT", DataFile()}, {"other.txt", "other"}};
  const Files small = {{"1CV77.DAT", "d"}, {"other.txt", "other"}};
  const std::map<std::string, std::string> none;
  const std::vector<PackFailure> cases = {
      {"target directory missing", "missing/out.zip", none, 0, data, nullptr, true},
      {"name outside Windows-1251",
       "out.zip",
       none,
       0,
       {{"1CV77.DAT", "d"}, {"z\x98", "x"}},
       nullptr,
       true},
      {"target already there", "out.zip", none, 0, data, "old archive", true},
      {"no regular files to pack", "out.zip", none, 0, {}, nullptr, true},
      {"work directory missing", "out.zip", none, 0, {}, nullptr, false},
      // Small archives are written out only when they are closed.
      {"disk full on closing, zip", "out.zip", none, 100, small, nullptr, true},
      {"disk full on closing, tar", "out.tar", none, 1000, small, nullptr, true},
      {"disk full on closing, 7z", "out.7z", none, 100, small, nullptr, true},
      {"disk full midway, zip", "out.zip", none, 500'000, data, nullptr, true},
      {"disk full midway, tar.gz", "out.tgz", none, 500'000, data, nullptr, true},
      {"disk full midway, 7z", "out.7z", none, 500'000, data, nullptr, true},
      {"two files for one .gz", "out.gz", none, 0, data, nullptr, true},
      {"disk full midway, gz", "out.gz", none, 500'000, {{"1CV77.DAT", DataFile()}}, nullptr, true},
  };
  IgnoredFileSizeSignal ignored;
  for (const PackFailure& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    MakeDirectory("");
    fs::path work = root_ / "work";
    if (c.work_directory_exists) {
      MakeDirectory("work/sub");
      WriteFiles(work, c.work_files);
    }
    fs::path target = root_ / c.target;
    if (c.old_target != nullptr)
      WriteBytes(target, c.old_target);

    std::vector<std::string> command = PackCommand(target, work);
    if (c.file_size_limit != 0)
      command.insert(command.begin(), {"prlimit", "--fsize=" + std::to_string(c.file_size_limit)});
    Finished finished = RunTool(command, {}, c.environment);
    EXPECT_EQ(finished.status, 1) << finished.output;
    if (c.old_target != nullptr) {
      EXPECT_EQ(ReadBytes(target), c.old_target);
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
    if (c.work_directory_exists) {
      EXPECT_TRUE(RegularFilesIn(work) == c.work_files);
    }
  }
}

// --- Hostile archives ---------------------------------------------------------------

TEST_F(ExarcTest, EntriesLandOnlyUnderTheirBareNamesInsideTheWorkDirectory) {
  fs::path work = MakeDirectory("a/b/work");
  const std::string absolute = (root_ / "abs" / "abs1").string();
  const std::vector<TestEntry> common = {
      File("../escape1", "E1"),
      File("../../escape2", "E2"),
      File(absolute, "A1"),
      File("C:\\W\\back1", "B1"),
      File("sub\\..\\..\\back2", "B2"),
      Special("dir/", AE_IFDIR),
      File("dir/sub/deep", "D"),
      File("dir/..", "dotdot"),
      File("dir/.", "dot"),
      Symlink("link1", "/etc/passwd"),
      Symlink("link2", "../../outside"),
      Symlink("../link3", (root_ / "outside").string()),
  };
  // A hard link arrives as a copy of its file, under its own bare name.
  const std::vector<TestEntry> tar_only = {
      HardLink("../hard1", "../escape1"),
      Special("fifo1", AE_IFIFO),
      Special("dev1", AE_IFCHR),
  };
  const Files common_expected = {{"escape1", "E1"}, {"escape2", "E2"}, {"abs1", "A1"},
                                 {"back1", "B1"},   {"back2", "B2"},   {"deep", "D"}};
  struct Case {
    const char* what;
    TestFormat format;
    bool with_tar_only;
  };
  const std::vector<Case> cases = {
      {"pax tar", TestFormat::kPaxTar, true},
      {"GNU tar", TestFormat::kGnuTar, true},
      {"zip", TestFormat::kZip, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work);
    MakeDirectory("a/b/work");
    std::vector<TestEntry> entries = common;
    Files expected = common_expected;
    if (c.with_tar_only) {
      entries.insert(entries.end(), tar_only.begin(), tar_only.end());
      expected["hard1"] = "E1";
    }
    fs::path archive = root_ / "hostile";
    ASSERT_TRUE(WriteTestArchive(archive, c.format, entries));

    Finished finished = RunTool(ExtractCommand(archive, work));
    EXPECT_EQ(finished.status, 0) << finished.output;
    std::set<std::string> others;
    EXPECT_TRUE(RegularFilesIn(work, &others) == expected);
    EXPECT_TRUE(others.empty());
    std::set<std::string> tree = {"hostile", "a", "a/b", "a/b/work"};
    for (const auto& [name, content] : expected)
      tree.insert("a/b/work/" + name);
    EXPECT_EQ(TreeOf(root_), tree);
  }
}

// Whatever an earlier step left in the work directory under an entry's name is
// replaced, never written through; a symbolic-link entry comes out as nothing.
TEST_F(ExarcTest, LinksInTheWorkDirectoryAreReplacedNotFollowed) {
  fs::path work = MakeDirectory("work");
  WriteBytes(root_ / "outside1", "outside1");
  WriteBytes(root_ / "outside3", "outside3");
  WriteBytes(root_ / "outside5", "outside5");
  fs::create_symlink(root_ / "outside1", work / "data1");
  fs::create_symlink(root_ / "not-there", work / "data2");
  fs::create_hard_link(root_ / "outside3", work / "data3");
  ASSERT_EQ(mkfifo((work / "data4").c_str(), 0644), 0);
  const std::vector<TestEntry> entries = {
      File("data1", "one"),
      File("data2", "two"),
      File("data3", "three"),
      File("data4", "four"),
      Symlink("data5", (root_ / "outside5").string()),
      File("data5", "five"),
      Symlink("data6", (root_ / "outside1").string()),
  };
  ASSERT_TRUE(WriteTestArchive(root_ / "links.tar", TestFormat::kPaxTar, entries));

  Finished finished = RunTool(ExtractCommand(root_ / "links.tar", work));
  EXPECT_EQ(finished.status, 0) << finished.output;
  std::set<std::string> others;
  EXPECT_TRUE(RegularFilesIn(work, &others) == (Files{{"data1", "one"},
                                                      {"data2", "two"},
                                                      {"data3", "three"},
                                                      {"data4", "four"},
                                                      {"data5", "five"}}));
  EXPECT_TRUE(others.empty());
  EXPECT_EQ(ReadBytes(root_ / "outside1"), "outside1");
  EXPECT_EQ(ReadBytes(root_ / "outside3"), "outside3");
  EXPECT_EQ(ReadBytes(root_ / "outside5"), "outside5");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "not-there")));
}

// --- Damaged input ------------------------------------------------------------------

struct DamagedInput {
  const char* what;
  std::function<std::string()> make;  // the bytes of the input
  bool nothing_written;               // not even a part of a file may appear
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Under an address-space limit (prlimit --as) exarc either succeeds or fails with its one
// line: memory that runs out, in libarchive or in exarc's own code, never ends it with
// a signal. The limits step through the band just below the least that a run needs,
// found first, where the allocations of a run start to fail one by one.
TEST_F(ExarcTest, OutOfMemoryIsAFailureWithItsOneLine) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than these limits allow";
  const std::string data = DataFile() + std::string(1 << 20, 'x');
  fs::path sources = MakeDirectory("src");
  WriteBytes(sources / "1CV77.DAT", data);
  auto limited = [](std::vector<std::string> command, long bytes) {
    command.insert(command.begin(), {"prlimit", "--as=" + std::to_string(bytes)});
    return command;
  };
  // A fresh `work` holding the data file, and the command that packs it into `archive`.
  auto pack_fresh = [&](const fs::path& work, const fs::path& archive) {
    fs::remove_all(work);
    fs::create_directory(work);
    WriteBytes(work / "1CV77.DAT", data);
    fs::remove(archive);
    return PackCommand(archive, work);
  };
  auto run = [&](const std::string& mode, long kib) {
    fs::path work = root_ / "work";
    fs::remove_all(work);
    fs::create_directory(work);
    fs::remove(root_ / "out.zip");
    std::vector<std::string> command;
    if (mode == "a") {
      fs::copy_file(sources / "1CV77.DAT", work / "1CV77.DAT");
      command = PackCommand(root_ / "out.zip", work);
    } else {
      ASSERT_EQ(RunTool(PackCommand(root_ / "out.zip", sources)).status, 0);
      WriteBytes(sources / "1CV77.DAT", data);
      command = ExtractCommand(root_ / "out.zip", work);
    }
    Finished finished = RunTool(limited(command, kib << 10));
    SCOPED_TRACE(mode + " under " + std::to_string(kib) + " KiB: " + finished.output);
    // 127: the loader could not even map the libraries, before exarc's own code ran.
    EXPECT_TRUE(finished.status == 0 || finished.status == 1 || finished.status == 127);
    if (finished.status == 1) {
      EXPECT_TRUE(finished.output.starts_with("exarc: "));
      EXPECT_EQ(std::count(finished.output.begin(), finished.output.end(), '\n'), 1);
    }
    if (finished.status == 0 && mode == "e") {
      EXPECT_EQ(ReadBytes(work / "1CV77.DAT"), data);
    }
  };
  // The least limit, in steps of 4 MiB, under which both commands succeed; and the
  // least, in steps of 256 KiB, under which the loader maps the program at all.
  auto packs = [&](long kib) {
    return RunTool(limited(pack_fresh(root_ / "probe", root_ / "probe.zip"), kib << 10)).status;
  };
  long enough = 0;
  for (long mib = 16; mib <= 512 && enough == 0; mib += 4) {
    if (packs(mib << 10) == 0)
      enough = mib << 10;
  }
  ASSERT_GT(enough, 0) << "exarc did not succeed under any limit up to 512 MiB";
  long loads = enough;
  while (loads > 256 && packs(loads - 256) != 127)
    loads -= 256;
  // Just above the loader's floor the C++ runtime cannot even allocate an exception
  // and calls terminate: that first MiB is not exarc's to handle.
  const long lowest = std::max(loads + 1024, enough - 8192);
  for (long kib = lowest; kib <= enough; kib += 512) {
    run("a", kib);
    run("e", kib);
  }
  // Far more compressing threads asked for than a limit holds the stacks of: as many
  // start as it affords, and the archive is packed all the same.
  for (long mib : {64L, 128L, 256L, 512L, 1024L}) {
    if (mib << 10 < enough)
      continue;
    SCOPED_TRACE(std::to_string(mib) + " MiB, 64 threads asked for");
    fs::path work = root_ / "work";
    Finished packed = RunTool(limited(pack_fresh(work, root_ / "many.zip"), mib << 20), {},
                              {{"EXARC_THREADS", "64"}});
    EXPECT_EQ(packed.status, 0) << packed.output;
    fs::remove_all(work);
    fs::create_directory(work);
    ASSERT_EQ(RunTool(ExtractCommand(root_ / "many.zip", work)).status, 0);
    EXPECT_EQ(ReadBytes(work / "1CV77.DAT"), data);
  }
}

TEST_F(ExarcTest, DamagedOrForeignInputExitsNonZero) {
  fs::path sources = MakeDirectory("src");
  WriteBytes(sources / "1CV77.DAT", DataFile());
  WriteBytes(sources / "second.txt", "second");
  auto make = [&](const std::vector<std::string>& command, const char* name) {
    std::vector<std::string> full = command;
    full.push_back((root_ / name).string());
    full.push_back("1CV77.DAT");
    full.push_back("second.txt");
    Finished made = RunTool(full, sources, {{"LC_ALL", "C"}});
    EXPECT_EQ(made.status, 0) << made.output;
    return ReadBytes(root_ / name);
  };
  const std::string zip = make({"zip", "-q"}, "good.zip");
  const std::string stored_zip = make({"zip", "-q", "-0"}, "stored.zip");
  const std::string encrypted_zip = make({"zip", "-q", "-P", "secret"}, "encrypted.zip");
  const std::string seven_zip = make({"7zz", "a", "-bd", "-t7z"}, "good.7z");
  const std::string tar_gz = make({"tar", "-czf"}, "good.tar.gz");
  const std::string tar = make({"tar", "-cf"}, "good.tar");
  const std::string ar = make({"ar", "rc"}, "good.a");
  ASSERT_FALSE(HasFailure());
  // Where the header of second.txt begins: the data file's blocks follow its header.
  const size_t second_tar_header = 512 + (DataFile().size() + 511) / 512 * 512;

  auto cut = [](const std::string& bytes, size_t size) { return bytes.substr(0, size); };
  auto changed = [](std::string bytes, size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
  };
  const std::vector<DamagedInput> cases = {
      {"ZIP cut in half", [&] { return cut(zip, zip.size() / 2); }, false},
      {"ZIP without its last 10 bytes", [&] { return cut(zip, zip.size() - 10); }, false},
      {"ZIP stored data changed", [&] { return changed(stored_zip, 1'000'000); }, false},
      {"ZIP deflated data changed", [&] { return changed(zip, zip.size() / 3); }, false},
      {"ZIP encrypted", [&] { return encrypted_zip; }, false},
      {"7z cut in half", [&] { return cut(seven_zip, seven_zip.size() / 2); }, false},
      {"7z without its last 10 bytes", [&] { return cut(seven_zip, seven_zip.size() - 10); },
       false},
      {"tar.gz cut in half", [&] { return cut(tar_gz, tar_gz.size() / 2); }, false},
      {"tar.gz without its last byte", [&] { return cut(tar_gz, tar_gz.size() - 1); }, false},
      {"tar cut inside an entry", [&] { return cut(tar, 1'000'000); }, false},
      {"tar cut where an entry begins", [&] { return cut(tar, second_tar_header); }, false},
      {"tar.gz with its CRC changed", [&] { return changed(tar_gz, tar_gz.size() - 8); }, false},
      {"tar.gz deflated data changed", [&] { return changed(tar_gz, tar_gz.size() / 2); }, false},
      {"ar archive (no end mark, nothing to tell a cut one)", [&] { return ar; }, true},
      {"plain text", [] { return std::string("{\"just\",\"text\"}\r\n"); }, true},
      {"mtree text naming a system file",
       [] { return std::string("#mtree\n./passwd type=file contents=/etc/passwd\n"); }, true},
      {"empty file", [] { return std::string(); }, true},
  };
  for (const DamagedInput& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path work = MakeDirectory("work");
    WriteBytes(root_ / "input", c.make());
    Finished finished = RunTool(ExtractCommand(root_ / "input", work));
    EXPECT_EQ(finished.status, 1) << finished.output;
    // The filter logs the first line of the report as the reason: one line, one failure.
    EXPECT_EQ(std::count(finished.output.begin(), finished.output.end(), '\n'), 1)
        << finished.output;
    if (c.nothing_written) {
      EXPECT_TRUE(fs::is_empty(work));
    }
    fs::remove_all(work);
  }

  fs::path work = MakeDirectory("work");
  EXPECT_EQ(RunTool(ExtractCommand(root_ / "missing.zip", work)).status, 1);
  EXPECT_EQ(RunTool(ExtractCommand(root_ / "good.zip", root_ / "missing-work")).status, 1);
  // A line break in a name does not split the report.
  Finished broken = RunTool(ExtractCommand(root_ / "two\nlines.zip", work));
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(std::count(broken.output.begin(), broken.output.end(), '\n'), 1) << broken.output;
  EXPECT_EQ(broken.output, "exarc: " + (root_ / "two lines.zip").string() + ": " +
                               broken.output.substr(broken.output.rfind(": ") + 2));
  // What is not a regular file is refused at once: a FIFO without a writer is not
  // waited for, a directory or a device not read.
  ASSERT_EQ(mkfifo((root_ / "fifo.zip").c_str(), 0644), 0);
  for (const fs::path& odd : {root_ / "fifo.zip", root_, fs::path("/dev/zero")}) {
    Finished finished = RunTool(ExtractCommand(odd, work));
    EXPECT_EQ(finished.status, 1) << odd;
    EXPECT_NE(finished.output.find("not a regular file"), std::string::npos) << finished.output;
  }
  EXPECT_TRUE(fs::is_empty(work));
}

// --- RAR 5 -------------------------------------------------------------------------

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string Uint32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return bytes;
}

// RAR 5's variable-length number: 7 bits a byte, lowest first, high bit for "more".
std::string Vint(uint64_t value) {
  std::string bytes;
  do {
    unsigned char byte = value & 0x7F;
    value >>= 7;
    bytes.push_back(static_cast<char>(value != 0 ? byte | 0x80 : byte));
  } while (value != 0);
  return bytes;
}

// One block: CRC32 of size and body, the size of the body, the body, then its data.
std::string Rar5Block(const std::string& body, const std::string& data = "") {
  std::string sized = Vint(body.size()) + body;
  return Uint32(Crc32(sized)) + sized + data;
}

struct Rar5Parts {
  std::string start;               // signature and main header
  std::vector<std::string> files;  // a file header with its data, each
  std::string end;                 // the end-of-archive block
};

// A RAR 5 archive of stored files, as a sender's RAR would write it with -m0; the end
// block says whether another volume follows.
Rar5Parts MakeRar5(const Files& files, bool last_volume) {
  Rar5Parts parts;
  parts.start = std::string("Rar!\x1A\x07\x01\x00", 8) + Rar5Block(Vint(1) + Vint(0) + Vint(0));
  for (const auto& [name, data] : files) {
    std::string body = Vint(2) + Vint(0x0002) + Vint(data.size()) +  // file, with data
                       Vint(0x0004) + Vint(data.size()) +            // CRC32 present; size
                       Vint(0100644) + Uint32(Crc32(data)) +         // Unix mode; CRC32
                       Vint(0) + Vint(1) +                           // stored; Unix host
                       Vint(name.size()) + name;
    parts.files.push_back(Rar5Block(body, data));
  }
  parts.end = Rar5Block(Vint(5) + Vint(0x0004) + Vint(last_volume ? 0 : 1));
  return parts;
}

// libarchive 3.6.2 reads a RAR 5 archive cut off at an entry boundary as complete: only
// the end block, last volume, tells.
TEST_F(ExarcTest, Rar5ArchivesMustEndWithTheirEndBlock) {
  const Files files = {{"1CV77.DAT", DataFile()}, {"second.txt", "second"}};
  const Rar5Parts whole = MakeRar5(files, true);
  const Rar5Parts volume = MakeRar5(files, false);
  // The last volume of several, alone: its main header says it is a volume and gives
  // its number (2), its file began in the volume before (header flag 0x0008), and
  // libarchive yields nothing.
  const std::string lone_volume =
      std::string("Rar!\x1A\x07\x01\x00", 8) +
      Rar5Block(Vint(1) + Vint(0) + Vint(0x0003) + Vint(1)) +
      Rar5Block(Vint(2) + Vint(0x0002 | 0x0008) + Vint(6) + Vint(0x0004) + Vint(6) + Vint(0100644) +
                    Uint32(Crc32("second")) + Vint(0) + Vint(1) + Vint(4) + "tail",
                "second") +
      whole.end;
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  const std::vector<Case> cases = {
      {"complete", whole.start + whole.files[0] + whole.files[1] + whole.end, 0},
      {"end block cut off", whole.start + whole.files[0] + whole.files[1], 1},
      {"cut after the first file", whole.start + whole.files[0], 1},
      {"a volume that has a next one",
       volume.start + volume.files[0] + volume.files[1] + volume.end, 1},
      {"the last volume of several, alone", lone_volume, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path work = MakeDirectory("work");
    WriteBytes(root_ / "a.rar", c.bytes);
    Finished finished = RunTool(ExtractCommand(root_ / "a.rar", work));
    EXPECT_EQ(finished.status, c.status) << finished.output;
    if (c.status == 0) {
      EXPECT_TRUE(RegularFilesIn(work) == files);
    }
    fs::remove_all(work);
  }
}

// --- Command lines ------------------------------------------------------------------

TEST_F(ExarcTest, AnythingButTheTwoCommandFormsIsRefused) {
  fs::path sources = MakeDirectory("src");
  fs::path work = MakeDirectory("work");
  WriteBytes(sources / "1CV77.DAT", "data");
  ASSERT_EQ(RunTool({"zip", "-q", (root_ / "a.zip").string(), "1CV77.DAT"}, sources).status, 0);
  WriteBytes(work / "keep.txt", "keep");
  const std::string archive = (root_ / "a.zip").string();
  const std::string target = (root_ / "out.zip").string();
  const std::string dir = work.string() + "/";
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"e"},
      {"x", "-y", "-ibck", "-o+", archive, "*.*", dir},
      {"E", "-y", "-ibck", "-o+", archive, "*.*", dir},
      {"e", "-y", "-ibck", "-ep", archive, "*.*", dir},
      {"e", "-y", "-ibck", "-o+", archive, "*", dir},
      {"e", "-y", "-ibck", "-o+", archive, dir},
      {"e", "-y", "-ibck", "-o+", archive, "*.*", dir, "extra"},
      {"e", "-y", "-ibck", "-o+", archive, "*.*", work.string()},
      {"e", "-y", "-ibck", "-o+", "", "*.*", dir},
      {"e", "-ibck", "-y", "-o+", archive, "*.*", dir},
      {"a", "-y", "-ibck", "-ep", target, dir},
      {"a", "-y", "-ibck", "-ep", "-df", target, dir, "extra"},
      {"a", "-y", "-ibck", "-o+", "-df", target, dir},
      {"a", "-y", "-ibck", "-ep", "-df", target, work.string()},
      {"a", "-y", "-ibck", "-ep", "-df", "", dir},
      {"a", "-y", "-ibck", "-ep", "-df", target, "*.*", dir},
  };
  for (const std::vector<std::string>& words : cases) {
    std::vector<std::string> command = {kExarc};
    command.insert(command.end(), words.begin(), words.end());
    std::string shown;
    for (const std::string& word : words)
      shown += " [" + word + "]";
    SCOPED_TRACE(shown);
    Finished finished = RunTool(command);
    EXPECT_EQ(finished.status, 2);
    EXPECT_NE(finished.output.find("usage:"), std::string::npos) << finished.output;
    EXPECT_EQ(std::count(finished.output.begin(), finished.output.end(), '\n'), 1)
        << "one line for the failure";
    EXPECT_TRUE(RegularFilesIn(work) == (Files{{"keep.txt", "keep"}}));
    EXPECT_FALSE(fs::exists(target));
  }
  // The same setup with the right words does its work.
  EXPECT_EQ(RunTool(ExtractCommand(archive, work)).status, 0);
  EXPECT_TRUE(RegularFilesIn(work) == (Files{{"keep.txt", "keep"}, {"1CV77.DAT", "data"}}));
}

}  // namespace
