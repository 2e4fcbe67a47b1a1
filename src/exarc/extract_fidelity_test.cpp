// Tests of what exarc e delivers of each regular file of an archive, as its makers write
// them: every byte at the declared size (holes included, at the end too), every name of
// a hard-linked file with its bytes, the modification time; and of archives that end
// before their end mark, list what cannot be placed, or declare what they do not hold.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exarc/exarc_test_support.h"

namespace {

namespace fs = std::filesystem;

using exarc_testing::ExtractCommand;
using exarc_testing::Files;
using exarc_testing::Finished;
using exarc_testing::PackCommand;
using exarc_testing::ReadBytes;
using exarc_testing::RegularFilesIn;
using exarc_testing::RunTool;
using exarc_testing::WriteBytes;

const std::string kMaker = EXARC_ARCHIVE_MAKER;

// A source file: its bytes (`data` at `offset` in `size` bytes, the rest a hole when the
// file system makes holes) and its modification time, on an even second so that the
// DOS times of ZIP and RAR 4 hold it too.
struct Source {
  std::string name;
  int64_t size;
  int64_t offset;
  std::string data;
  struct timespec mtime;
};

std::string Content(const Source& source) {
  std::string bytes(static_cast<size_t>(source.size), '\0');
  bytes.replace(static_cast<size_t>(source.offset), source.data.size(), source.data);
  return bytes;
}

// Bytes that LHA stores as they are, the data files, a file of holes only, one that ends
// in a hole, an empty one; COPY.DAT is a second name of 1CV77.DAT.
std::vector<Source> Sources() {
  std::string records = exarc_testing::RecordLines(1'500'000);
  return {
      {"random.bin", 5000, 0, exarc_testing::RandomBytes(5000), {1300000000, 0}},
      {"1CV77.DAT", static_cast<int64_t>(records.size()), 0, records, {1588748888, 500'000'000}},
      {"holes.bin", 700'000, 0, "", {1600000000, 250'000'000}},
      {"mid.bin", 300'000, 100'000, "in the middle", {1500000000, 750'000'000}},
      {"empty", 0, 0, "", {1400000000, 125'000'000}},
  };
}

const char kLinkName[] = "COPY.DAT";
const char kLinkTarget[] = "1CV77.DAT";

void WriteSources(const fs::path& directory, const std::vector<Source>& sources) {
  for (const Source& source : sources) {
    fs::path path = directory / source.name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, source.size), 0);
    ASSERT_EQ(pwrite(fd, source.data.data(), source.data.size(), source.offset),
              static_cast<ssize_t>(source.data.size()));
    struct timespec times[2] = {source.mtime, source.mtime};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
  }
  fs::create_hard_link(directory / kLinkTarget, directory / kLinkName);
}

struct timespec ModificationTime(const fs::path& path) {
  struct stat status = {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mtim;
}

// The format keeps whole seconds, or the time exactly: nothing else passes.
void ExpectTimeKept(const struct timespec& got, const struct timespec& made,
                    const std::string& name) {
  EXPECT_EQ(got.tv_sec, made.tv_sec) << name;
  EXPECT_TRUE(got.tv_nsec == 0 || got.tv_nsec == made.tv_nsec) << name << " " << got.tv_nsec;
}

// A failure is exactly one line of exarc's.
void ExpectOneFailureLine(const Finished& finished, const std::string& part) {
  EXPECT_EQ(finished.status, 1) << finished.output;
  EXPECT_EQ(finished.output.rfind("exarc: ", 0), 0u) << finished.output;
  EXPECT_EQ(finished.output.find('\n'), finished.output.size() - 1) << finished.output;
  EXPECT_NE(finished.output.find(part), std::string::npos) << finished.output;
}

std::vector<std::string> WithArchive(const std::vector<std::string>& command,
                                     const fs::path& archive) {
  std::vector<std::string> argv;
  for (const std::string& word : command)
    argv.push_back(word == "ARCHIVE" ? archive.string() : word);
  return argv;
}

class ExtractFidelityTest : public exarc_testing::DirectoryTest {
 protected:
  fs::path sources_ = root_ / "src";
  fs::path work_ = root_ / "work";
  std::vector<Source> made_ = Sources();

  void SetUp() override {
    fs::create_directories(sources_);
    fs::create_directories(work_);
    WriteSources(sources_, made_);
  }

  // Makes an archive of every source with `command` run in the source directory (the
  // file names appended); false when the maker failed.
  bool Make(const std::vector<std::string>& command, const fs::path& archive) {
    std::vector<std::string> argv = WithArchive(command, archive);
    for (const Source& source : made_)
      argv.push_back(source.name);
    argv.push_back(kLinkName);
    Finished made = RunTool(argv, sources_);
    EXPECT_EQ(made.status, 0) << made.output;
    return made.status == 0;
  }

  // `times`: whether the archive holds them to the second (a DOS time has two).
  void ExpectEverySourceDelivered(bool times = true) {
    Files expected;
    for (const Source& source : made_)
      expected[source.name] = Content(source);
    expected[kLinkName] = expected[kLinkTarget];
    std::set<std::string> others;
    EXPECT_TRUE(RegularFilesIn(work_, &others) == expected);
    EXPECT_TRUE(others.empty());
    if (!times)
      return;
    for (const Source& source : made_)
      ExpectTimeKept(ModificationTime(work_ / source.name), source.mtime, source.name);
    ExpectTimeKept(ModificationTime(work_ / kLinkName), made_[1].mtime, kLinkName);
  }
};

struct MakerCase {
  const char* what;
  std::vector<std::string> command;  // run in the source directory, the file names appended
  const char* archive;
  bool times = true;  // false: only a DOS time, which libarchive reads (not 7-Zip's NTFS times)
};

TEST_F(ExtractFidelityTest, ArchivesOfTheirMakersArriveByteExactWithTheirTimes) {
  const std::vector<MakerCase> cases = {
      {"bsdtar", {"bsdtar", "-cf", "ARCHIVE"}, "a.tar"},
      {"bsdtar newc cpio, the data on the last link",
       {"bsdtar", "--format", "newc", "-cf", "ARCHIVE"},
       "a.cpio"},
      {"GNU cpio newc", {"python3", kMaker, "cpio", "ARCHIVE"}, "a.cpio"},
      {"GNU tar --sparse", {"tar", "--sparse", "-cf", "ARCHIVE"}, "a.tar"},
      {"GNU tar --sparse, pax", {"tar", "--sparse", "--format=pax", "-cf", "ARCHIVE"}, "a.tar"},
      {"GNU tar --sparse, gzip'd", {"tar", "--sparse", "-czf", "ARCHIVE"}, "a.tar.gz"},
      {"Info-ZIP zip", {"zip", "-q", "ARCHIVE"}, "a.zip"},
      {"Info-ZIP zip, stored", {"zip", "-q", "-0", "ARCHIVE"}, "a.zip"},
      {"7zz ZIP", {"7zz", "a", "-bd", "-tzip", "ARCHIVE"}, "a.zip", false},
      {"bsdtar ZIP, sizes after the data",
       {"bsdtar", "--format", "zip", "-cf", "ARCHIVE"},
       "a.zip"},
      {"7zz", {"7zz", "a", "-bd", "-t7z", "ARCHIVE"}, "a.7z"},
      {"Python zipfile", {"python3", kMaker, "pyzip", "ARCHIVE"}, "a.zip"},
      {"Python tarfile", {"python3", kMaker, "pytar", "ARCHIVE"}, "a.tar"},
      {"lha", {"lha", "a", "ARCHIVE"}, "a.lzh"},
      {"RAR 4, stored", {"python3", kMaker, "rar4", "ARCHIVE"}, "a.rar"},
  };
  for (const MakerCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path archive = root_ / c.archive;
    fs::remove(archive);
    fs::remove_all(work_);
    fs::create_directories(work_);
    ASSERT_TRUE(Make(c.command, archive));
    Finished finished = RunTool(ExtractCommand(archive, work_));
    EXPECT_EQ(finished.status, 0) << finished.output;
    ExpectEverySourceDelivered(c.times);
  }
}

struct RefusedCase {
  const char* what;
  std::vector<std::string> command;  // run in the source directory
  const char* archive;
  const char* reason;  // a part of the one line
};

TEST_F(ExtractFidelityTest, ArchivesThatDeclareWhatTheyDoNotHoldAreRefusedWithOneLine) {
  const std::vector<RefusedCase> cases = {
      // More than so small an archive may unpack to: refused before its first byte.
      {"ZIP declaring its file 4 GiB larger (the low 32 bits agree)",
       {"python3", kMaker, "zip-declared", "ARCHIVE", "1CV77.DAT", "4294967296"},
       "a.zip",
       "1CV77.DAT: the archive's files would take more than"},
      {"ZIP declaring its file one byte larger",
       {"python3", kMaker, "zip-declared", "ARCHIVE", "1CV77.DAT", "1"},
       "a.zip",
       "wrong size"},
      {"RAR 4 entry without a file type",
       {"python3", kMaker, "rar4", "ARCHIVE", "--untyped", "1CV77.DAT"},
       "a.rar",
       "1CV77.DAT: an entry without a file type"},
      {"RAR 4, the first volume of several",
       {"python3", kMaker, "rar4", "ARCHIVE", "--volume", "1CV77.DAT"},
       "a.rar",
       "one volume of a multi-volume RAR 4 archive"},
      {"RAR 4, the last volume of several, alone",
       {"python3", kMaker, "rar4", "ARCHIVE", "--last-volume", "1CV77.DAT"},
       "a.rar",
       "a later volume of a multi-volume RAR 4 archive, alone"},
      {"tar hard link to a file it does not hold",
       {"python3", kMaker, "tar-hardlink", "ARCHIVE", "COPY.DAT", "/etc/passwd"},
       "a.tar",
       "COPY.DAT: a hard link to a file that the archive does not hold before it"},
      {"7z header listing no file",
       {"python3", kMaker, "7z-no-files", "ARCHIVE"},
       "a.7z",
       "7z archive whose header gave no entry"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path archive = root_ / c.archive;
    fs::remove(archive);
    Finished made = RunTool(WithArchive(c.command, archive), sources_);
    ASSERT_EQ(made.status, 0) << made.output;
    ExpectOneFailureLine(RunTool(ExtractCommand(archive, work_)), c.reason);
  }
  // Nothing was ever written through the link.
  EXPECT_EQ(ReadBytes(sources_ / "1CV77.DAT"), Content(made_[1]));
}

// --- Hard links, written here ------------------------------------------------------

// One newc cpio member: names of one file share `ino`, as cpio writes them.
std::string Newc(const std::string& name, const std::string& data, unsigned ino, unsigned nlink,
                 unsigned mtime = 1500000000) {
  char head[111];
  std::snprintf(head, sizeof head, "070701%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X",
                ino, 0100644u, 0u, 0u, nlink, mtime, static_cast<unsigned>(data.size()), 0u, 0u, 0u,
                0u, static_cast<unsigned>(name.size() + 1), 0u);
  auto padded = [](std::string bytes) {
    bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
    return bytes;
  };
  return padded(std::string(head, 110) + name + '\0') + padded(data);
}

std::string NewcArchive(const std::string& members) {
  return members + Newc("TRAILER!!!", "", 0, 1, 0);
}

struct TarMember {
  std::string path;
  std::string data;
  std::string hardlink;  // when set, a hard link to this path
  std::string symlink;   // when set, a symbolic link to this target
};

// A GNU tar archive as libarchive writes it.
std::string GnuTar(const fs::path& scratch, const std::vector<TarMember>& members) {
  archive* a = archive_write_new();
  EXPECT_EQ(archive_write_set_format_gnutar(a), ARCHIVE_OK);
  EXPECT_EQ(archive_write_open_filename(a, scratch.c_str()), ARCHIVE_OK);
  for (const TarMember& member : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.path.c_str());
    archive_entry_set_filetype(entry, member.symlink.empty() ? AE_IFREG : AE_IFLNK);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_mtime(entry, 1500000000, 0);
    if (!member.hardlink.empty())
      archive_entry_set_hardlink(entry, member.hardlink.c_str());
    if (!member.symlink.empty())
      archive_entry_set_symlink(entry, member.symlink.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.data.size()));
    EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << member.path;
    if (!member.data.empty()) {
      EXPECT_EQ(archive_write_data(a, member.data.data(), member.data.size()),
                static_cast<la_ssize_t>(member.data.size()));
    }
    archive_entry_free(entry);
  }
  EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
  return ReadBytes(scratch);
}

// The tar archive with the size field of the header at `header` set to `size` (and its
// checksum mended), as some tar programs write hard links: with a size, without data.
std::string WithSizeField(std::string tar, size_t header, unsigned size) {
  char field[13];
  std::snprintf(field, sizeof field, "%011o", size);
  tar.replace(header + 124, 12, field, 12);
  tar.replace(header + 148, 8, 8, ' ');
  unsigned sum = 0;
  for (size_t i = header; i < header + 512; ++i)
    sum += static_cast<unsigned char>(tar[i]);
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  tar.replace(header + 148, 7, checksum, 7);
  return tar;
}

TEST_F(ExtractFidelityTest, EveryNameOfAHardLinkedFileGetsItsBytes) {
  // "окно.txt" and "мак.txt" in Windows-1251: bytes that cast no vote between the code
  // pages, so that their files wait under stand-in names until the archive's end.
  const std::string window = "\xEE\xEA\xED\xEE.txt", poppy = "\xEC\xE0\xEA.txt";
  struct Case {
    const char* what;
    std::string archive;
    Files expected;  // empty: refused with one line naming `reason`
    const char* reason;
  };
  const fs::path scratch = root_ / "scratch.tar";
  const std::vector<Case> cases = {
      {"newc, three names, the data on the last",
       NewcArchive(Newc("a", "", 5, 3) + Newc("d/b", "", 5, 3) + Newc("c", "bytes", 5, 3)),
       {{"a", "bytes"}, {"b", "bytes"}, {"c", "bytes"}},
       ""},
      {"newc, the name with the data the bare name of the first",
       NewcArchive(Newc("d1/x", "", 5, 2) + Newc("d2/x", "bytes", 5, 2)),
       {{"x", "bytes"}},
       ""},
      {"newc, names that wait for the end of the archive",
       NewcArchive(Newc(window, "", 5, 2) + Newc(poppy, "bytes", 5, 2)),
       {{"\xEE\xEA\xED\xEE.txt", "bytes"}, {"\xEC\xE0\xEA.txt", "bytes"}},
       ""},
      {"newc, a later file of the same name as the data's",
       NewcArchive(Newc("a", "", 5, 2) + Newc("d/b", "bytes", 5, 2) + Newc("b", "other", 6, 1)),
       {},
       "a hard-linked file whose data a later entry of the same name replaced"},
      {"GNU tar, the link under its file's bare name",
       GnuTar(scratch, {{"a/x", "bytes", "", ""}, {"b/x", "", "a/x", ""}}),
       {{"x", "bytes"}},
       ""},
      {"GNU tar, a later file of the same name as the link's file",
       GnuTar(scratch, {{"a/x", "bytes", "", ""}, {"b/x", "other", "", ""}, {"y", "", "a/x", ""}}),
       {},
       "y: a hard link to a file that a later entry of the same name replaced"},
      {"GNU tar, a link whose header gives a size but no data",
       WithSizeField(GnuTar(scratch, {{"a", "bytes", "", ""}, {"b", "", "a", ""}}), 1024, 5),
       {{"a", "bytes"}, {"b", "bytes"}},
       ""},
      {"GNU tar, a link to a symbolic link",
       GnuTar(scratch, {{"s", "", "", "/etc/passwd"}, {"t", "", "s", ""}, {"f", "f", "", ""}}),
       {{"f", "f"}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work_);
    fs::create_directories(work_);
    WriteBytes(root_ / "a", c.archive);
    Finished finished = RunTool(ExtractCommand(root_ / "a", work_));
    if (c.expected.empty()) {
      ExpectOneFailureLine(finished, c.reason);
      continue;
    }
    EXPECT_EQ(finished.status, 0) << finished.output;
    std::set<std::string> others;
    EXPECT_TRUE(RegularFilesIn(work_, &others) == c.expected);
    EXPECT_TRUE(others.empty());
    for (const auto& [name, content] : c.expected)
      EXPECT_EQ(ModificationTime(work_ / name).tv_sec, 1500000000) << name;
  }
}

// The offsets of an archive's entries as libarchive finds them, and of its end.
std::vector<int64_t> EntryOffsets(const fs::path& archive_path) {
  std::vector<int64_t> offsets;
  archive* a = archive_read_new();
  archive_read_support_format_all(a);
  EXPECT_EQ(archive_read_open_filename(a, archive_path.c_str(), 65536), ARCHIVE_OK);
  archive_entry* entry = nullptr;
  while (archive_read_next_header(a, &entry) == ARCHIVE_OK)
    offsets.push_back(archive_read_header_position(a));
  offsets.push_back(archive_read_header_position(a));
  archive_read_free(a);
  return offsets;
}

std::vector<int64_t> ParseOffsets(const std::string& text) {
  std::vector<int64_t> offsets;
  std::istringstream lines(text);
  for (int64_t offset = 0; lines >> offset;)
    offsets.push_back(offset);
  return offsets;
}

// libarchive takes a RAR 4 or LHA archive that ends between two entries, or before its
// end mark, as complete.
TEST_F(ExtractFidelityTest, RarFourAndLhaArchivesCutAtAnyEntryBoundaryAreRefused) {
  fs::path rar = root_ / "a.rar";
  Finished made = RunTool(
      {"python3", kMaker, "rar4", rar.string(), "1CV77.DAT", "mid.bin", "empty", "holes.bin"},
      sources_);
  ASSERT_EQ(made.status, 0) << made.output;
  std::vector<int64_t> rar_blocks = ParseOffsets(made.output);
  ASSERT_EQ(rar_blocks.size(), 8u);  // marker, main header, four files, end block; the end
  ASSERT_TRUE(Make({"lha", "a", "ARCHIVE"}, root_ / "a.lzh"));
  std::vector<int64_t> lha_entries = EntryOffsets(root_ / "a.lzh");
  // Six files, then where the end mark is; the first is stored, so that only the end
  // mark tells a cut after it.
  ASSERT_EQ(lha_entries.size(), 7u);

  struct Cut {
    fs::path archive;
    std::vector<int64_t> at;  // every boundary, the whole size last
  };
  const std::vector<Cut> cuts = {{rar, rar_blocks}, {root_ / "a.lzh", lha_entries}};
  for (const Cut& cut : cuts) {
    std::string whole = ReadBytes(cut.archive);
    std::vector<int64_t> at = cut.at;
    if (at.back() != static_cast<int64_t>(whole.size()))
      at.push_back(static_cast<int64_t>(whole.size()));
    for (int64_t length : at) {
      SCOPED_TRACE(cut.archive.filename().string() + " cut at " + std::to_string(length));
      fs::path part = root_ / ("cut" + cut.archive.extension().string());
      WriteBytes(part, whole.substr(0, static_cast<size_t>(length)));
      fs::remove_all(work_);
      fs::create_directories(work_);
      Finished finished = RunTool(ExtractCommand(part, work_));
      if (length == static_cast<int64_t>(whole.size())) {
        EXPECT_EQ(finished.status, 0) << finished.output;
      } else {
        ExpectOneFailureLine(finished, "exarc: ");
      }
    }
  }
}

// The times extraction kept go into the archive that packing makes of the files.
TEST_F(ExtractFidelityTest, RepackedArchivesCarryTheMemberTimes) {
  fs::path source_archive = root_ / "a.7z";
  ASSERT_TRUE(Make({"7zz", "a", "-bd", "-t7z", "ARCHIVE"}, source_archive));
  for (const char* target : {"b.zip", "b.tar", "b.7z"}) {
    SCOPED_TRACE(target);
    fs::remove_all(work_);
    fs::create_directories(work_);
    Finished extracted = RunTool(ExtractCommand(source_archive, work_));
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    Finished packed = RunTool(PackCommand(root_ / target, work_));
    ASSERT_EQ(packed.status, 0) << packed.output;

    std::map<std::string, int64_t> times;
    archive* a = archive_read_new();
    archive_read_support_format_all(a);
    ASSERT_EQ(archive_read_open_filename(a, (root_ / target).c_str(), 65536), ARCHIVE_OK);
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK)
      times[archive_entry_pathname(entry)] = archive_entry_mtime(entry);
    archive_read_free(a);
    std::map<std::string, int64_t> expected = {{kLinkName, made_[1].mtime.tv_sec}};
    for (const Source& source : made_)
      expected[source.name] = source.mtime.tv_sec;
    EXPECT_EQ(times, expected);
  }
}

}  // namespace
