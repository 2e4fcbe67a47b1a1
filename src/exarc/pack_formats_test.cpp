// Tests of the ZIP, 7z, ".tar.gz" and ".gz" archives exarc writes on several threads: the
// same bytes on any number of threads, accepted and read back byte-exact by the tools
// users have, sizes over 4 GiB, failures midway, and damaged gzip and 7z data refused.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exarc/exarc_test_support.h"
#include "exarc/names.h"
#include "exarc/parallel_deflate.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using exarc_testing::AllThreads;
using exarc_testing::ExtractCommand;
using exarc_testing::Files;
using exarc_testing::Finished;
using exarc_testing::PackCommand;
using exarc_testing::RandomBytes;
using exarc_testing::RecordLines;
using exarc_testing::RunTool;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr size_t kBlock = exarc::kDeflateBlockSize;

std::map<std::string, std::string> Threads(int count) {
  return {{"EXARC_THREADS", std::to_string(count)}};
}

constexpr time_t kFileTime = 1'700'000'000;

// Writes the files with one fixed modification time, so that packings of the same
// files are comparable byte for byte.
void WriteFilesAtOneTime(const fs::path& directory, const Files& files) {
  fs::create_directories(directory);
  for (const auto& [name, content] : files) {
    fs::path path = directory / name;
    WriteFile(path, content);
    struct timespec times[2] = {{kFileTime, 0}, {kFileTime, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

// Python's zipfile, tarfile or py7zr reads every member and compares it with the file of
// the same name in the reference directory (names there in Windows-1251 bytes, in the
// archive in UTF-8, ZIP's flagged, or UTF-16 in 7z); prints "same N" for N members that
// all match.
constexpr char kReadBack[] = R"(
import os, sys, tarfile, zipfile
archive, reference = sys.argv[1], sys.argv[2]
expected = {}
for name in os.listdir(os.fsencode(reference)):
    with open(os.path.join(os.fsencode(reference), name), 'rb') as f:
        expected[name.decode('cp1251')] = f.read()
found = {}
if archive.endswith('.zip'):
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            if not info.filename.isascii() and not info.flag_bits & 0x800:
                print('no UTF-8 flag:', info.filename)
            found[info.filename] = z.read(info)
elif archive.endswith('.7z'):
    import py7zr
    with py7zr.SevenZipFile(archive) as z:
        for name, data in z.readall().items():
            found[name] = data.read()
else:
    with tarfile.open(archive, 'r:gz') as t:
        for member in t:
            found[member.name] = t.extractfile(member).read()
for name in sorted(set(expected) | set(found)):
    if expected.get(name) != found.get(name):
        print('differs:', name)
print('same', len(found))
)";

// Files of every size that matters for the blocks: none, one byte, one block exactly,
// one more byte, several hundred blocks of records, incompressible data, a Cyrillic
// name.
Files EdgeFiles() {
  return {
      {"empty", ""},
      {"one", "1"},
      {"block", RecordLines(kBlock)},
      {"block+1", RecordLines(kBlock + 1)},
      {"inflater block", RecordLines(size_t{1} << 20)},  // exarc e reads in blocks of 1 MiB
      {"inflater block+1", RecordLines((size_t{1} << 20) + 1)},
      {"1CV77.DAT", RecordLines(300 * kBlock + 12345)},
      {"random.bin", RandomBytes(3 * kBlock + 17)},
      {"\xCE\xF2\xF7\xB8\xF2.txt", "\xD2\xE5\xEA\xF1\xF2\r\n"},
  };
}

struct ToolCheck {
  std::vector<std::string> command;  // ARCHIVE replaced by the archive's path
};

// py7zr is Debian's package, for Debian's Python, which another python3 on the search
// path may not see.
constexpr char kDebianPython[] = "/usr/bin/python3";

// The files extracted into `directory` are `files` under their Unicode names (on disk in
// UTF-8, as 7-Zip writes them) with the time they were packed with.
void ExpectExtractedAsUnicode(const fs::path& directory, const Files& files) {
  Files expected;
  for (const auto& [name, content] : files) {
    std::optional<std::string> utf8 = exarc::Utf8FromCp1251(name);
    ASSERT_TRUE(utf8);
    expected[*utf8] = content;
    struct stat status;
    ASSERT_EQ(stat((directory / *utf8).c_str(), &status), 0) << *utf8;
    EXPECT_EQ(status.st_mtim.tv_sec, kFileTime) << *utf8;
  }
  EXPECT_TRUE(exarc_testing::RegularFilesIn(directory) == expected);
}

// Packs `files` into `target` on one, two and all threads, in a work directory under
// `root`: each time the files are taken and the bytes are those of one thread, which
// `first` is given.
void PackOnAnyThreads(const fs::path& root, const fs::path& target, const Files& files,
                      std::string& first) {
  first.clear();
  for (int threads : {1, 2, AllThreads()}) {
    SCOPED_TRACE(threads);
    fs::path work = root / "work";
    fs::remove(target);
    WriteFilesAtOneTime(work, files);
    Finished packed = RunTool(PackCommand(target, work), {}, Threads(threads));
    ASSERT_EQ(packed.status, 0) << packed.output;
    EXPECT_TRUE(fs::is_empty(work));
    std::string bytes = ReadFile(target);
    if (first.empty()) {
      first = bytes;
    } else {
      EXPECT_TRUE(bytes == first) << "differs from the archive of one thread";
    }
  }
}

TEST(PackFormatsTest, ArchivesAreTheSameOnAnyThreadsAndReadBackByTheRealTools) {
  TempDir root;
  const Files files = EdgeFiles();
  WriteFilesAtOneTime(root.path / "reference", files);
  struct Case {
    const char* target;
    std::vector<ToolCheck> checks;
    const char* python;    // the one whose library reads the format
    bool seven_zip_names;  // 7zz x gives the files back, times and names as in exarc's
  };
  const std::vector<Case> cases = {
      {"out.zip",
       {{{"unzip", "-tq", "ARCHIVE"}}, {{"7zz", "t", "ARCHIVE"}}, {{"zip", "-T", "ARCHIVE"}}},
       "python3",
       false},
      {"out.tar.gz",
       {{{"gzip", "-t", "ARCHIVE"}}, {{"tar", "-tzf", "ARCHIVE"}}, {{"7zz", "t", "ARCHIVE"}}},
       "python3",
       false},
      {"out.7z", {{{"7zz", "t", "ARCHIVE"}}, {{"bsdtar", "-tf", "ARCHIVE"}}}, kDebianPython, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    fs::path target = root.path / c.target;
    std::string first;
    ASSERT_NO_FATAL_FAILURE(PackOnAnyThreads(root.path, target, files, first));
    for (const ToolCheck& check : c.checks) {
      std::vector<std::string> command = check.command;
      for (std::string& word : command) {
        if (word == "ARCHIVE")
          word = target.string();
      }
      SCOPED_TRACE(command[0]);
      Finished checked = RunTool(command);
      EXPECT_EQ(checked.status, 0) << checked.output;
    }
    Finished read_back =
        RunTool({c.python, "-c", kReadBack, target.string(), (root.path / "reference").string()});
    EXPECT_EQ(read_back.output, "same " + std::to_string(files.size()) + "\n");
    fs::path again = root.path / "again";
    fs::create_directories(again);
    Finished extracted = RunTool(ExtractCommand(target, again));
    EXPECT_EQ(extracted.status, 0) << extracted.output;
    EXPECT_TRUE(exarc_testing::RegularFilesIn(again) == files);
    fs::remove_all(again);
    if (c.seven_zip_names) {
      Finished unpacked = RunTool({"7zz", "x", "-o" + again.string(), target.string()});
      EXPECT_EQ(unpacked.status, 0) << unpacked.output;
      ExpectExtractedAsUnicode(again, files);
      fs::remove_all(again);
    }
  }
}

// Files that are all empty make a 7z without a folder or packed stream: the header
// lists them as empty files right after the start header, and every reader gives them
// back, names and times included.
TEST(PackFormatsTest, SevenZipOfEmptyFilesOnlyIsReadBack) {
  TempDir root;
  const Files files = {{"empty", ""}, {"\xCF\xF3\xF1\xF2\xEE", ""}};
  WriteFilesAtOneTime(root.path / "reference", files);
  fs::path work = root.path / "work";
  WriteFilesAtOneTime(work, files);
  fs::path target = root.path / "out.7z";
  Finished packed = RunTool(PackCommand(target, work));
  ASSERT_EQ(packed.status, 0) << packed.output;
  const std::string bytes = ReadFile(target);
  ASSERT_GT(bytes.size(), 32u);
  EXPECT_EQ(bytes.substr(12, 8), std::string(8, '\0')) << "the header follows the start header";
  for (const std::vector<std::string>& check : std::vector<std::vector<std::string>>{
           {"7zz", "t", target.string()}, {"bsdtar", "-tf", target.string()}}) {
    SCOPED_TRACE(check[0]);
    Finished checked = RunTool(check);
    EXPECT_EQ(checked.status, 0) << checked.output;
  }
  Finished read_back = RunTool(
      {kDebianPython, "-c", kReadBack, target.string(), (root.path / "reference").string()});
  EXPECT_EQ(read_back.output, "same 2\n");
  fs::path again = root.path / "again";
  Finished unpacked = RunTool({"7zz", "x", "-o" + again.string(), target.string()});
  EXPECT_EQ(unpacked.status, 0) << unpacked.output;
  ExpectExtractedAsUnicode(again, files);
  Finished extracted = RunTool(ExtractCommand(target, work));
  EXPECT_EQ(extracted.status, 0) << extracted.output;
  EXPECT_TRUE(exarc_testing::RegularFilesIn(work) == files);
}

// A 7z cut short or with a bit flipped where it says where its header is, in the header
// or in the packed data is refused by exarc e and by 7-Zip: the start header's CRC-32
// guards the header's place, the header's CRC-32 the header, the files' CRC-32s their
// data. (libarchive reads neither the start header's own CRC-32 nor the header's size,
// so those bits are left out.)
TEST(PackFormatsTest, DamagedSevenZipIsRefused) {
  TempDir root;
  const Files files = {
      {"1CV77.DAT", RecordLines(3 * kBlock + 5)}, {"empty", ""}, {"random.bin", RandomBytes(1000)}};
  fs::path work = root.path / "work";
  WriteFilesAtOneTime(work, files);
  fs::path target = root.path / "out.7z";
  Finished packed = RunTool(PackCommand(target, work));
  ASSERT_EQ(packed.status, 0) << packed.output;
  const std::string whole = ReadFile(target);
  size_t header = 32;
  for (int i = 0; i < 8; ++i)
    header += static_cast<size_t>(static_cast<unsigned char>(whole[12 + i])) << (8 * i);
  ASSERT_LT(header, whole.size());

  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases;
  for (size_t length :
       {size_t{0}, size_t{31}, size_t{32}, header / 2, header, header + 1, whole.size() - 1})
    cases.push_back({"cut at " + std::to_string(length), whole.substr(0, length)});
  auto flipped = [&](const char* where, size_t bit) {
    std::string bytes = whole;
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
    cases.push_back({std::string(where) + " bit " + std::to_string(bit), bytes});
  };
  for (size_t bit = 12 * 8; bit < 20 * 8; ++bit)
    flipped("header offset", bit);
  for (size_t bit = 28 * 8; bit < 32 * 8; ++bit)
    flipped("header CRC", bit);
  for (size_t bit = header * 8; bit < whole.size() * 8; bit += (whole.size() - header) / 8 + 1)
    flipped("header", bit);
  for (size_t bit = 32 * 8; bit < header * 8; bit += header / 5 + 1)
    flipped("packed data", bit);

  fs::path damaged = root.path / "damaged.7z";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(damaged, c.bytes);
    fs::create_directories(work);
    Finished extracted = RunTool(ExtractCommand(damaged, work));
    EXPECT_EQ(extracted.status, 1) << extracted.output;
    fs::remove_all(work);
    Finished tested = RunTool({"7zz", "t", damaged.string()});
    EXPECT_NE(tested.status, 0) << tested.output;
  }
}

// A ".gz" target, whatever its letter case, is one gzip member of the single file there:
// its header names the file and carries its time, its bytes are the same on any
// threads, gzip and 7-Zip accept it, and exarc e gives the file back under its name.
TEST(PackFormatsTest, GzTargetIsOneGzipMemberOfTheSingleFile) {
  TempDir root;
  const char* const targets[] = {"out.gz", "OUT.GZ", "out.dat.Gz"};
  size_t target = 0;
  for (const auto& [name, content] : EdgeFiles()) {
    SCOPED_TRACE(name);
    fs::path path = root.path / targets[target++ % std::size(targets)];
    std::string first;
    ASSERT_NO_FATAL_FAILURE(PackOnAnyThreads(root.path, path, {{name, content}}, first));
    // Deflate, a name, the files' time 1'700'000'000 = 0x6553F100, made on Unix.
    const std::string header =
        std::string("\x1F\x8B\x08\x08\x00\xF1\x53\x65\x00\x03", 10) + name + std::string(1, '\0');
    EXPECT_EQ(first.substr(0, header.size()), header);
    for (const std::vector<std::string>& check : std::vector<std::vector<std::string>>{
             {"gzip", "-t", path.string()}, {"7zz", "t", path.string()}}) {
      SCOPED_TRACE(check[0]);
      Finished checked = RunTool(check);
      EXPECT_EQ(checked.status, 0) << checked.output;
    }
    Finished unpacked = RunTool({"gzip", "-dc", path.string()});
    EXPECT_EQ(unpacked.status, 0);
    EXPECT_TRUE(unpacked.output == content) << "gzip -dc gives other bytes";
    // libarchive finds no format in no data (its raw reader wants a byte), so exarc e
    // refuses the gzip of an empty file, gzip's own too.
    if (content.empty())
      continue;
    fs::path again = root.path / "again";
    fs::create_directories(again);
    Finished extracted = RunTool(ExtractCommand(path, again));
    EXPECT_EQ(extracted.status, 0) << extracted.output;
    EXPECT_TRUE(exarc_testing::RegularFilesIn(again) == (Files{{name, content}}));
    fs::remove_all(again);
  }
}

// A ".gz" that gzip made comes back from exarc e and a as gzip, which gunzip opens
// under any name: the file's own name is inside.
TEST(PackFormatsTest, GzSourceGoesBackAsGzip) {
  TempDir root;
  const std::string content = RecordLines(3 * kBlock + 5);
  WriteFilesAtOneTime(root.path / "src", {{"1CV77.DAT", content}});
  ASSERT_EQ(RunTool({"gzip", "1CV77.DAT"}, root.path / "src").status, 0);
  fs::path source = root.path / "src" / "1CV77.DAT.gz";
  fs::path work = root.path / "work";
  fs::create_directories(work);
  Finished extracted = RunTool(ExtractCommand(source, work));
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  fs::path target = root.path / "1CV77.DAT.gz";
  Finished packed = RunTool(PackCommand(target, work));
  ASSERT_EQ(packed.status, 0) << packed.output;
  fs::path unpacked = root.path / "unpacked";
  fs::create_directories(unpacked);
  fs::copy_file(target, unpacked / "renamed.gz");
  ASSERT_EQ(RunTool({"gunzip", "-N", "renamed.gz"}, unpacked).status, 0);
  EXPECT_TRUE(exarc_testing::RegularFilesIn(unpacked) == (Files{{"1CV77.DAT", content}}));
}

// A ".gz" holds exactly one file: two or none fail with one line, leave no target and
// keep the files.
TEST(PackFormatsTest, GzTargetOfOtherThanOneFileFails) {
  TempDir root;
  for (const Files& files : {Files{{"1CV77.DAT", "data"}, {"other.txt", "other"}}, Files{}}) {
    SCOPED_TRACE(files.size());
    fs::path work = root.path / "work";
    fs::remove_all(work);
    WriteFilesAtOneTime(work, files);
    fs::path target = root.path / "out.gz";
    Finished packed = RunTool(PackCommand(target, work));
    EXPECT_EQ(packed.status, 1);
    EXPECT_EQ(std::count(packed.output.begin(), packed.output.end(), '\n'), 1) << packed.output;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(exarc_testing::RegularFilesIn(work) == files);
  }
}

// More entries than ZIP's end record's 16-bit count holds: the ZIP64 end records carry
// the count, as the tools that check an archive demand; 7z counts them in its own
// numbers. Python counts the members and checks every one.
TEST(PackFormatsTest, ArchiveOf65536FilesIsReadWhole) {
  TempDir root;
  constexpr int kCount = 65536;
  struct Case {
    const char* target;
    std::vector<std::string> check;  // ARCHIVE replaced by the archive's path
    const char* python;
    const char* count;  // prints the number of members and None when all are intact
  };
  const std::vector<Case> cases = {
      {"out.zip",
       {"unzip", "-tq", "ARCHIVE"},
       "python3",
       "import sys, zipfile\n"
       "with zipfile.ZipFile(sys.argv[1]) as z:\n"
       "    print(len(z.infolist()), z.testzip())"},
      {"out.7z",
       {"bsdtar", "-tf", "ARCHIVE"},
       kDebianPython,
       "import sys, py7zr\n"
       "with py7zr.SevenZipFile(sys.argv[1]) as z:\n"
       "    print(len(z.getnames()), z.testzip())"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    fs::path work = root.path / "work";
    fs::create_directories(work);
    for (int i = 0; i < kCount; ++i)
      WriteFile(work / std::to_string(i), std::to_string(i));
    fs::path target = root.path / c.target;
    Finished packed = RunTool(PackCommand(target, work));
    ASSERT_EQ(packed.status, 0) << packed.output;
    EXPECT_TRUE(fs::is_empty(work));
    std::vector<std::string> check = c.check;
    std::replace(check.begin(), check.end(), std::string("ARCHIVE"), target.string());
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{check, {"7zz", "t", target.string()}}) {
      SCOPED_TRACE(command[0]);
      Finished checked = RunTool(command);
      EXPECT_EQ(checked.status, 0) << checked.output;
    }
    Finished counted = RunTool({c.python, "-c", c.count, target.string()});
    EXPECT_EQ(counted.output, std::to_string(kCount) + " None\n");
    Finished extracted = RunTool(ExtractCommand(target, work));
    EXPECT_EQ(extracted.status, 0) << extracted.output;
    EXPECT_EQ(ReadFile(work / "65535"), "65535");
    fs::remove_all(work);
  }
}

// A full disk midway, while every thread has blocks in flight: exit 1, no target, the
// files kept.
TEST(PackFormatsTest, FailedWriteOnAnyThreadsLeavesNoTargetAndKeepsTheFiles) {
  TempDir root;
  const Files files = {{"1CV77.DAT", RecordLines(80 * kBlock)}, {"other.txt", "other"}};
  // A process over its file size limit gets SIGXFSZ; ignored, which the child
  // inherits, its write fails with EFBIG instead.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  for (const char* target_name : {"out.zip", "out.tgz", "out.7z"}) {
    for (int threads : {2, AllThreads()}) {
      for (long limit : {40L, 1000L, 300'000L, 1'000'000L}) {
        SCOPED_TRACE(std::string(target_name) + ", " + std::to_string(threads) + " threads, " +
                     std::to_string(limit) + " bytes");
        fs::path work = root.path / "work";
        WriteFilesAtOneTime(work, files);
        fs::path target = root.path / target_name;
        std::vector<std::string> command = PackCommand(target, work);
        command.insert(command.begin(), {"prlimit", "--fsize=" + std::to_string(limit)});
        Finished finished = RunTool(command, {}, Threads(threads));
        EXPECT_EQ(finished.status, 1) << finished.output;
        EXPECT_FALSE(fs::exists(target));
        for (const auto& [name, content] : files)
          EXPECT_TRUE(ReadFile(work / name) == content) << name;
      }
    }
  }
  sigaction(SIGXFSZ, &previous, nullptr);
}

// A sparse file of zeros over 4 GiB, "big", and a small one after it, "small", packed
// into `target`; the size and CRC-32 of the big one.
constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kBigSize = 4097 * kMiB;

void PackBigAndSmall(const fs::path& root, const fs::path& target) {
  fs::path work = root / "work";
  fs::create_directories(work);
  {
    int fd = open((work / "big").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kBigSize)), 0);
    close(fd);
  }
  WriteFile(work / "small", "after the big one");
  Finished packed = RunTool(PackCommand(target, work));
  ASSERT_EQ(packed.status, 0) << packed.output;
}

uLong BigCrc() {
  std::vector<unsigned char> zeros(kMiB, 0);
  uLong zeros_crc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
  uLong crc = 0;
  for (uint64_t i = 0; i < kBigSize / kMiB; ++i)
    crc = crc32_combine(crc, zeros_crc, static_cast<z_off_t>(kMiB));
  return crc;
}

// An entry over 4 GiB gets ZIP64 sizes, and the entry after it is found where the
// central directory says. Inflating 4 GiB takes any reader 10 s or more, so the big
// entry's data is not read back here: its CRC-32 and size are compared with those of
// so many zeros, and the tools list the archive.
TEST(PackFormatsTest, EntryOver4GiBGetsZip64) {
  TempDir root;
  fs::path target = root.path / "big.zip";
  PackBigAndSmall(root.path, target);
  Finished read = RunTool({"python3", "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    big = z.getinfo('big')
    print(big.file_size, big.CRC, big.extract_version, z.read('small').decode())
)",
                           target.string()});
  EXPECT_EQ(read.output,
            std::to_string(kBigSize) + " " + std::to_string(BigCrc()) + " 45 after the big one\n");
  Finished listed = RunTool({"7zz", "l", target.string()});
  EXPECT_EQ(listed.status, 0) << listed.output;
  EXPECT_NE(listed.output.find(std::to_string(kBigSize)), std::string::npos) << listed.output;
  Finished unzip_listed = RunTool({"unzip", "-l", target.string()});
  EXPECT_EQ(unzip_listed.status, 0) << unzip_listed.output;
  EXPECT_NE(unzip_listed.output.find(std::to_string(kBigSize)), std::string::npos);
  // exarc e reads its ZIP64 sizes back (its CRC checked as the data is inflated).
  fs::path again = root.path / "again";
  fs::create_directories(again);
  Finished extracted = RunTool(ExtractCommand(target, again));
  EXPECT_EQ(extracted.status, 0) << extracted.output;
  EXPECT_EQ(fs::file_size(again / "big"), kBigSize);
  EXPECT_EQ(ReadFile(again / "small"), "after the big one");
}

// The same in 7z, whose numbers grow as they need: the header gives the big file's size
// and CRC-32, and the small file's, whose stream begins past 4 GiB in the folder.
TEST(PackFormatsTest, SevenZipEntryOver4GiBKeepsItsSizeAndCrc) {
  TempDir root;
  fs::path target = root.path / "big.7z";
  PackBigAndSmall(root.path, target);
  Finished listed = RunTool({"7zz", "l", "-slt", target.string()});
  EXPECT_EQ(listed.status, 0) << listed.output;
  char big_crc[9];
  snprintf(big_crc, sizeof big_crc, "%08lX", BigCrc());
  uLong small_crc = crc32(0, reinterpret_cast<const Bytef*>("after the big one"), 17);
  char small[9];
  snprintf(small, sizeof small, "%08lX", small_crc);
  const std::string expected[] = {
      "Path = big\nSize = " + std::to_string(kBigSize) + "\n",
      "CRC = " + std::string(big_crc) + "\n",
      "Path = small\nSize = 17\n",
      "CRC = " + std::string(small) + "\n",
  };
  size_t at = 0;
  for (const std::string& line : expected) {
    at = listed.output.find(line, at);
    EXPECT_NE(at, std::string::npos) << line << listed.output;
    if (at == std::string::npos)
      break;
  }
}

// --- .tar.gz read in one pass ---------------------------------------------------------

// One gzip member of `data`, as gzip writes it.
std::string GzipMember(const std::string& data) {
  z_stream stream = {};
  EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string member(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(member.data());
  stream.avail_out = static_cast<uInt>(member.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  member.resize(stream.total_out);
  deflateEnd(&stream);
  return member;
}

TEST(PackFormatsTest, TarGzIsReadInOnePassWithEveryMemberChecked) {
  TempDir root;
  const Files files = {{"1CV77.DAT", RecordLines(700'000)}, {"second.txt", "second"}};
  WriteFilesAtOneTime(root.path / "src", files);
  Finished made = RunTool({"tar", "-C", (root.path / "src").string(), "-cf",
                           (root.path / "a.tar").string(), "1CV77.DAT", "second.txt"});
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string tar = ReadFile(root.path / "a.tar");
  const std::string whole = GzipMember(tar);
  // Where the header of second.txt begins: the data file's blocks follow its header.
  const size_t second_header = 512 + (700'000 + 511) / 512 * 512;

  struct Case {
    const char* what;
    std::string bytes;
    bool intact;
  };
  std::vector<Case> cases = {
      {"one member", whole, true},
      {"two members, split inside an entry",
       GzipMember(tar.substr(0, 100'000)) + GzipMember(tar.substr(100'000)), true},
      {"bytes after the last member that begin no other", whole + "garbage", true},
      {"a tar without its end blocks, gzip complete", GzipMember(tar.substr(0, second_header)),
       false},
      {"a second member cut off", whole + whole.substr(0, whole.size() / 2), false},
      {"a second member that is only its magic", whole + "\x1F\x8B", false},
  };
  // Every bit of the trailer, and bits all over the deflate data: each flip must fail.
  auto flipped = [&](size_t bit) {
    std::string bytes = whole;
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
    return bytes;
  };
  for (size_t bit = (whole.size() - 8) * 8; bit < whole.size() * 8; ++bit)
    cases.push_back({"trailer bit flipped", flipped(bit), false});
  for (size_t bit = 10 * 8; bit < (whole.size() - 8) * 8; bit += (whole.size() * 8) / 150 + 1)
    cases.push_back({"deflate data bit flipped", flipped(bit), false});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path work = root.path / "work";
    fs::create_directories(work);
    WriteFile(root.path / "in.tar.gz", c.bytes);
    Finished extracted = RunTool(ExtractCommand(root.path / "in.tar.gz", work));
    EXPECT_EQ(extracted.status, c.intact ? 0 : 1) << extracted.output;
    if (c.intact) {
      for (const auto& [name, content] : files)
        EXPECT_TRUE(ReadFile(work / name) == content) << name;
    }
    fs::remove_all(work);
  }
}

}  // namespace
