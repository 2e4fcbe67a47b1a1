// Tests of the ZIP, ".tar.gz" and ".gz" archives exarc writes on several threads: the same
// bytes on any number of threads, accepted and read back byte-exact by the tools users
// have, ZIP64 for a large entry, failures midway, and damaged gzip data refused.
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
#include <string>
#include <vector>

#include "exarc/exarc_test_support.h"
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

// Writes the files with one fixed modification time, so that packings of the same
// files are comparable byte for byte.
void WriteFilesAtOneTime(const fs::path& directory, const Files& files) {
  fs::create_directories(directory);
  for (const auto& [name, content] : files) {
    fs::path path = directory / name;
    WriteFile(path, content);
    struct timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

// Python's zipfile or tarfile reads every member and compares it with the file of the
// same name in the reference directory (names there in Windows-1251 bytes, in the
// archive in UTF-8, ZIP's flagged); prints "same N" for N members that all match.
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

TEST(PackFormatsTest, ArchivesAreTheSameOnAnyThreadsAndReadBackByTheRealTools) {
  TempDir root;
  const Files files = EdgeFiles();
  WriteFilesAtOneTime(root.path / "reference", files);
  struct Case {
    const char* target;
    std::vector<ToolCheck> checks;
  };
  const std::vector<Case> cases = {
      {"out.zip",
       {{{"unzip", "-tq", "ARCHIVE"}}, {{"7zz", "t", "ARCHIVE"}}, {{"zip", "-T", "ARCHIVE"}}}},
      {"out.tar.gz",
       {{{"gzip", "-t", "ARCHIVE"}}, {{"tar", "-tzf", "ARCHIVE"}}, {{"7zz", "t", "ARCHIVE"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string first;
    for (int threads : {1, 2, AllThreads()}) {
      SCOPED_TRACE(threads);
      fs::path work = root.path / "work";
      fs::path target = root.path / c.target;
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
    fs::path target = root.path / c.target;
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
        RunTool({"python3", "-c", kReadBack, target.string(), (root.path / "reference").string()});
    EXPECT_EQ(read_back.output, "same " + std::to_string(files.size()) + "\n");
    fs::path again = root.path / "again";
    fs::create_directories(again);
    Finished extracted = RunTool(ExtractCommand(target, again));
    EXPECT_EQ(extracted.status, 0) << extracted.output;
    for (const auto& [name, content] : files)
      EXPECT_TRUE(ReadFile(again / name) == content) << name;
    fs::remove_all(again);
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
    for (int threads : {1, 2, AllThreads()}) {
      SCOPED_TRACE(threads);
      fs::path work = root.path / "work";
      fs::remove(path);
      WriteFilesAtOneTime(work, {{name, content}});
      Finished packed = RunTool(PackCommand(path, work), {}, Threads(threads));
      ASSERT_EQ(packed.status, 0) << packed.output;
      EXPECT_TRUE(fs::is_empty(work));
      std::string bytes = ReadFile(path);
      if (first.empty()) {
        first = bytes;
      } else {
        EXPECT_TRUE(bytes == first) << "differs from the member of one thread";
      }
    }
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

// More entries than the end record's 16-bit count holds: the ZIP64 end records carry
// the count, as the tools that check an archive demand.
TEST(PackFormatsTest, ZipOfMoreThan65535FilesHasZip64EndRecords) {
  TempDir root;
  constexpr int kCount = 65536;
  fs::path work = root.path / "work";
  fs::create_directories(work);
  for (int i = 0; i < kCount; ++i)
    WriteFile(work / std::to_string(i), std::to_string(i));
  fs::path target = root.path / "out.zip";
  Finished packed = RunTool(PackCommand(target, work));
  ASSERT_EQ(packed.status, 0) << packed.output;
  EXPECT_TRUE(fs::is_empty(work));
  for (const std::vector<std::string>& check : std::vector<std::vector<std::string>>{
           {"unzip", "-tq", target.string()}, {"7zz", "t", target.string()}}) {
    SCOPED_TRACE(check[0]);
    Finished checked = RunTool(check);
    EXPECT_EQ(checked.status, 0) << checked.output;
  }
  Finished counted = RunTool({"python3", "-c",
                              "import sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                              "    print(len(z.infolist()), z.testzip())",
                              target.string()});
  EXPECT_EQ(counted.output, std::to_string(kCount) + " None\n");
  Finished extracted = RunTool(ExtractCommand(target, work));
  EXPECT_EQ(extracted.status, 0) << extracted.output;
  EXPECT_EQ(ReadFile(work / "65535"), "65535");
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
  for (const char* target_name : {"out.zip", "out.tgz"}) {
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

// An entry over 4 GiB (a sparse file of zeros) gets ZIP64 sizes, and the entry after it
// is found where the central directory says. Inflating 4 GiB takes any reader 10 s or
// more, so the big entry's data is not read back here: its CRC-32 and size are
// compared with those of so many zeros, and the tools list the archive.
TEST(PackFormatsTest, EntryOver4GiBGetsZip64) {
  TempDir root;
  fs::path work = root.path / "work";
  fs::create_directories(work);
  constexpr uint64_t kMiB = 1 << 20;
  constexpr uint64_t kSize = 4097 * kMiB;
  {
    int fd = open((work / "big").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kSize)), 0);
    close(fd);
  }
  WriteFile(work / "small", "after the big one");
  fs::path target = root.path / "big.zip";
  Finished packed = RunTool(PackCommand(target, work));
  ASSERT_EQ(packed.status, 0) << packed.output;

  std::vector<unsigned char> zeros(kMiB, 0);
  uLong zeros_crc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
  uLong crc = 0;
  for (uint64_t i = 0; i < kSize / kMiB; ++i)
    crc = crc32_combine(crc, zeros_crc, static_cast<z_off_t>(kMiB));
  Finished read = RunTool({"python3", "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    big = z.getinfo('big')
    print(big.file_size, big.CRC, big.extract_version, z.read('small').decode())
)",
                           target.string()});
  EXPECT_EQ(read.output,
            std::to_string(kSize) + " " + std::to_string(crc) + " 45 after the big one\n");
  Finished listed = RunTool({"7zz", "l", target.string()});
  EXPECT_EQ(listed.status, 0) << listed.output;
  EXPECT_NE(listed.output.find(std::to_string(kSize)), std::string::npos) << listed.output;
  Finished unzip_listed = RunTool({"unzip", "-l", target.string()});
  EXPECT_EQ(unzip_listed.status, 0) << unzip_listed.output;
  EXPECT_NE(unzip_listed.output.find(std::to_string(kSize)), std::string::npos);
  // exarc e reads its ZIP64 sizes back (its CRC checked as the data is inflated).
  fs::path again = root.path / "again";
  fs::create_directories(again);
  Finished extracted = RunTool(ExtractCommand(target, again));
  EXPECT_EQ(extracted.status, 0) << extracted.output;
  EXPECT_EQ(fs::file_size(again / "big"), kSize);
  EXPECT_EQ(ReadFile(again / "small"), "after the big one");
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
