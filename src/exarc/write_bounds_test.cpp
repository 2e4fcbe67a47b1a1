// Tests of what exarc may write and allocate: a hostile archive fails with its one line
// before it fills the disk or the memory.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "exarc/exarc_test_support.h"

namespace {

namespace fs = std::filesystem;

using exarc_testing::ExtractCommand;
using exarc_testing::Finished;
using exarc_testing::PackCommand;
using exarc_testing::RandomBytes;
using exarc_testing::ReadBytes;
using exarc_testing::RunTool;
using exarc_testing::WriteBytes;

const std::string kMaker = EXARC_ARCHIVE_MAKER;
constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kGiB = int64_t{1} << 30;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

void ExpectOneFailureLine(const Finished& finished, const std::string& part) {
  EXPECT_EQ(finished.status, 1) << finished.output;
  EXPECT_EQ(finished.output.rfind("exarc: ", 0), 0u) << finished.output;
  EXPECT_EQ(finished.output.find('\n'), finished.output.size() - 1) << finished.output;
  EXPECT_NE(finished.output.find(part), std::string::npos) << finished.output;
}

// The disk space that the files under `directory` take, holes not counted.
int64_t DiskUse(const fs::path& directory) {
  int64_t bytes = 0;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(directory)) {
    struct stat status = {};
    if (lstat(item.path().c_str(), &status) == 0)
      bytes += static_cast<int64_t>(status.st_blocks) * 512;
  }
  return bytes;
}

int64_t FreeBytes(const fs::path& path) {
  struct statvfs status = {};
  EXPECT_EQ(statvfs(path.c_str(), &status), 0) << path;
  return static_cast<int64_t>(status.f_bavail) * static_cast<int64_t>(status.f_frsize);
}

class WriteBoundsTest : public exarc_testing::DirectoryTest {
 protected:
  fs::path sources_ = root_ / "src";
  fs::path work_ = root_ / "work";

  void SetUp() override {
    fs::create_directories(sources_);
    fs::create_directories(work_);
  }

  // A file of `size` zero bytes that takes no disk space.
  fs::path Hole(const std::string& name, int64_t size) {
    fs::path path = sources_ / name;
    WriteBytes(path, "");
    fs::resize_file(path, static_cast<uintmax_t>(size));
    return path;
  }

  // GNU tar's archive of `names` in the source directory, holes kept as holes.
  fs::path SparseTar(const std::string& archive, const std::vector<std::string>& names) {
    std::vector<std::string> command = {"tar", "--sparse", "-cf", (root_ / archive).string()};
    command.insert(command.end(), names.begin(), names.end());
    Finished made = RunTool(command, sources_);
    EXPECT_EQ(made.status, 0) << made.output;
    return root_ / archive;
  }
};

// 1 GiB plus 1000 times the archive's size: a file declared larger, or names of one
// file that add up to more, fail before a byte past it is written, even though the
// holes would take no disk; a file below it arrives.
TEST_F(WriteBoundsTest, ExtractionStopsAtItsBoundOnWrittenBytes) {
  Hole("TEN.DAT", 10 * kGiB);
  fs::path ten = SparseTar("ten.tar", {"TEN.DAT"});
  ExpectOneFailureLine(RunTool(ExtractCommand(ten, work_)),
                       "TEN.DAT: the archive's files would take more than");
  EXPECT_LT(DiskUse(work_), kMiB);
  EXPECT_LT(fs::file_size(ten), 64 * 1024u) << "the archive should be tiny";

  // 100 names of a 600 MiB file: the second name already passes the bound.
  fs::remove_all(sources_);
  fs::create_directories(sources_);
  fs::remove_all(work_);
  fs::create_directories(work_);
  Hole("BIG.DAT", 600 * kMiB);
  std::vector<std::string> names = {"BIG.DAT"};
  for (int i = 0; i < 100; ++i) {
    names.push_back("LINK" + std::to_string(i) + ".DAT");
    fs::create_hard_link(sources_ / "BIG.DAT", sources_ / names.back());
  }
  fs::path links = SparseTar("links.tar", names);
  ExpectOneFailureLine(RunTool(ExtractCommand(links, work_)),
                       "the archive's files would take more than");
  EXPECT_LT(DiskUse(work_), kMiB);

  // Below the bound a sparse file arrives whole, and sparse.
  fs::remove_all(work_);
  fs::create_directories(work_);
  fs::remove_all(sources_);
  fs::create_directories(sources_);
  Hole("LARGE.DAT", 900 * kMiB);
  Finished large = RunTool(ExtractCommand(SparseTar("large.tar", {"LARGE.DAT"}), work_));
  EXPECT_EQ(large.status, 0) << large.output;
  EXPECT_EQ(fs::file_size(work_ / "LARGE.DAT"), static_cast<uintmax_t>(900 * kMiB));
  EXPECT_LT(DiskUse(work_), kMiB);
}

// A tmpfs of its own, mounted for the test's life; needs root.
struct SmallFileSystem {
  fs::path path;
  bool mounted = false;

  SmallFileSystem(fs::path where, int64_t size) : path(std::move(where)) {
    fs::create_directories(path);
    std::string options = "size=" + std::to_string(size);
    mounted = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted)
      umount2(path.c_str(), MNT_DETACH);
  }
};

// The smaller of 64 MiB and a twentieth of the file system stays free: an archive that
// would fill it stops with its one line, whether its entry declares its size (a ZIP) or
// not (a plain .gz), and so does packing onto it; a small archive still fits on a tiny
// file system.
TEST_F(WriteBoundsTest, AFileSystemKeepsItsFloorOfFreeSpace) {
  SmallFileSystem small(root_ / "small", 64 * kMiB);
  if (!small.mounted)
    GTEST_SKIP() << "mounting a tmpfs needs root (and the right to mount)";
  const int64_t floor = 64 * kMiB / 20;

  // 200 MB, packed from a file of some text and then a hole; the text keeps the .gz
  // from being taken for an empty tar.
  WriteBytes(sources_ / "ZERO.DAT", std::string(4096, 'x'));
  fs::resize_file(sources_ / "ZERO.DAT", 200'000'000);
  fs::path packed = root_ / "packed";
  fs::create_directories(packed);
  for (const char* archive : {"zero.zip", "ZERO.DAT.gz"}) {
    SCOPED_TRACE(archive);
    fs::copy_file(sources_ / "ZERO.DAT", packed / "ZERO.DAT");
    ASSERT_EQ(RunTool(PackCommand(root_ / archive, packed)).status, 0);
    fs::path work = small.path / "work";
    fs::create_directories(work);
    ExpectOneFailureLine(RunTool(ExtractCommand(root_ / archive, work)),
                         "the disk would be left with less than");
    // What was written so far is still there, and the floor free beside it.
    EXPECT_GE(FreeBytes(small.path), floor);
    fs::remove_all(work);
  }

  // Packing incompressible bytes onto the small file system, in each of the writers.
  const std::string noise = RandomBytes(static_cast<size_t>(72 * kMiB));
  WriteBytes(packed / "NOISE.DAT", noise);
  for (const char* target : {"out.zip", "NOISE.DAT.gz", "out.tar.gz", "out.tar", "out.7z"}) {
    SCOPED_TRACE(target);
    ExpectOneFailureLine(RunTool(PackCommand(small.path / target, packed)),
                         "the disk would be left with less than");
    EXPECT_FALSE(fs::exists(small.path / target));
    EXPECT_EQ(fs::file_size(packed / "NOISE.DAT"), noise.size());
  }
  EXPECT_EQ(ReadBytes(packed / "NOISE.DAT"), noise);
  fs::remove(packed / "NOISE.DAT");

  // A 4 MiB file unpacked onto an 8 MiB file system, and packed onto it.
  SmallFileSystem tiny(root_ / "tiny", 8 * kMiB);
  ASSERT_TRUE(tiny.mounted);
  const std::string four = RandomBytes(static_cast<size_t>(4 * kMiB));
  WriteBytes(packed / "FOUR.DAT", four);
  ASSERT_EQ(RunTool(PackCommand(root_ / "four.zip", packed)).status, 0);
  Finished unpacked = RunTool(ExtractCommand(root_ / "four.zip", tiny.path));
  EXPECT_EQ(unpacked.status, 0) << unpacked.output;
  EXPECT_EQ(ReadBytes(tiny.path / "FOUR.DAT"), four);
  fs::remove(tiny.path / "FOUR.DAT");
  WriteBytes(packed / "FOUR.DAT", four);
  Finished repacked = RunTool(PackCommand(tiny.path / "four.zip", packed));
  EXPECT_EQ(repacked.status, 0) << repacked.output;
}

// A 12 KB archive whose header lists 100 million files without data: libarchive keeps a
// record of each, some 9 GB. exarc, started under no limit, stays within its own
// address space and fails with its one line.
TEST_F(WriteBoundsTest, AnArchiveThatAllocatesWithoutEndFailsAsOutOfMemory) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer's build sets no address-space limit";
  fs::path archive = root_ / "many.7z.gz";
  Finished made =
      RunTool({"python3", kMaker, "7z-many-files", archive.string(), "100000000"}, root_);
  ASSERT_EQ(made.status, 0) << made.output;
  fs::path report = root_ / "time.txt";
  std::vector<std::string> command = {"/usr/bin/time", "-v", "-o", report.string()};
  std::vector<std::string> extract = ExtractCommand(archive, work_);
  command.insert(command.end(), extract.begin(), extract.end());
  ExpectOneFailureLine(RunTool(command), "many.7z.gz: ");
  std::ifstream lines(report);
  std::optional<int64_t> peak_kib;
  for (std::string line; std::getline(lines, line);) {
    const std::string label = "Maximum resident set size (kbytes): ";
    size_t at = line.find(label);
    if (at != std::string::npos)
      peak_kib = std::stoll(line.substr(at + label.size()));
  }
  ASSERT_TRUE(peak_kib.has_value()) << ReadBytes(report);
  EXPECT_LT(*peak_kib * 1024, 4 * kGiB + kGiB / 2);
}

// exarc's own limit still holds as many compressing threads as may be asked for, with
// their malloc arenas.
TEST_F(WriteBoundsTest, TheArchiversOwnLimitHoldsEveryThreadAskedFor) {
  const std::string data = RandomBytes(static_cast<size_t>(16 * kMiB));
  WriteBytes(sources_ / "1CV77.DAT", data);
  Finished packed =
      RunTool(PackCommand(root_ / "out.zip", sources_), {}, {{"EXARC_THREADS", "256"}});
  ASSERT_EQ(packed.status, 0) << packed.output;
  ASSERT_EQ(RunTool(ExtractCommand(root_ / "out.zip", work_)).status, 0);
  EXPECT_EQ(ReadBytes(work_ / "1CV77.DAT"), data);
}

}  // namespace
