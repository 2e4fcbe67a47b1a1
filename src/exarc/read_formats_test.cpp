// Tests of what exarc e reads: tar under every filter libarchive decodes in the process,
// and never a program started for one it does not, nor a format no exchange comes in.
#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "exarc/exarc_test_support.h"

namespace {

namespace fs = std::filesystem;
using exarc_testing::ExtractCommand;
using exarc_testing::Files;
using exarc_testing::Finished;
using exarc_testing::ReadBytes;
using exarc_testing::RecordLines;
using exarc_testing::RegularFilesIn;
using exarc_testing::RunTool;
using exarc_testing::WriteBytes;

using Setter = int (*)(archive*);

const Files& Contents() {
  static const Files files = {{"1CV77.DAT", RecordLines(300'000)}, {"second.txt", "second\r\n"}};
  return files;
}

// Contents() as libarchive writes them in `format` under `filter` (nullptr: none).
std::string WrittenArchive(Setter format, Setter filter) {
  archive* a = archive_write_new();
  std::vector<char> buffer(4 << 20);
  size_t used = 0;
  bool written = format(a) == ARCHIVE_OK && (filter == nullptr || filter(a) == ARCHIVE_OK) &&
                 archive_write_open_memory(a, buffer.data(), buffer.size(), &used) == ARCHIVE_OK;
  for (const auto& [name, data] : Contents()) {
    if (!written)
      break;
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    written =
        archive_write_header(a, entry) == ARCHIVE_OK &&
        archive_write_data(a, data.data(), data.size()) == static_cast<la_ssize_t>(data.size());
    archive_entry_free(entry);
  }
  if (!written)
    ADD_FAILURE() << "test writer failed: " << archive_error_string(a);
  written = archive_write_close(a) == ARCHIVE_OK && written;
  archive_write_free(a);
  return written ? std::string(buffer.data(), used) : std::string();
}

std::string Uint32BigEndian(uint32_t value) {
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
  return bytes;
}

uint32_t Adler32(const std::string& bytes) {
  return static_cast<uint32_t>(adler32(adler32(0, nullptr, 0),
                                       reinterpret_cast<const Bytef*>(bytes.data()),
                                       static_cast<uInt>(bytes.size())));
}

// A complete lzop file of `data` in one stored block (lzop keeps a block that does not
// shrink as it is), which lzop -d unpacks: magic; version 1.040, LZO 2.08, needs
// 0.940; LZO1X-1 level 5; Unix, Adler-32 of the data; mode, time, name; the header's
// Adler-32; the block's sizes, Adler-32 and data; a zero length to end.
std::string LzopFile(const std::string& name, const std::string& data) {
  std::string header = std::string("\x10\x40\x20\x80\x09\x40\x01\x05", 8) +
                       Uint32BigEndian(0x03000001) + Uint32BigEndian(0100644) +
                       Uint32BigEndian(1'700'000'000) + Uint32BigEndian(0) +
                       static_cast<char>(name.size()) + name;
  std::string size = Uint32BigEndian(static_cast<uint32_t>(data.size()));
  return std::string("\x89LZO\x00\r\n\x1A\n", 9) + header + Uint32BigEndian(Adler32(header)) +
         size + size + Uint32BigEndian(Adler32(data)) + data + Uint32BigEndian(0);
}

// A tar under each filter that libarchive decodes with a library of its own (or code
// of its own: compress, uuencode) is read as any tar.
TEST(ReadFormatsTest, TarUnderEveryFilterDecodedInTheProcessIsRead) {
  struct Case {
    const char* what;
    Setter filter;
  };
  const std::vector<Case> cases = {
      {"gzip", archive_write_add_filter_gzip},
      {"bzip2", archive_write_add_filter_bzip2},
      {"xz", archive_write_add_filter_xz},
      {"lzma", archive_write_add_filter_lzma},
      {"lzip", archive_write_add_filter_lzip},
      {"zstd", archive_write_add_filter_zstd},
      {"lz4", archive_write_add_filter_lz4},
      {"compress", archive_write_add_filter_compress},
      {"uuencode", archive_write_add_filter_uuencode},
  };
  testing_support::TempDir root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path work = root.path / "work";
    fs::create_directories(work);
    WriteBytes(root.path / "input",
               WrittenArchive(archive_write_set_format_pax_restricted, c.filter));
    Finished extracted = RunTool(ExtractCommand(root.path / "input", work));
    EXPECT_EQ(extracted.status, 0) << extracted.output;
    EXPECT_TRUE(RegularFilesIn(work) == Contents());
    fs::remove_all(work);
  }
}

// libarchive 3.6.2 decodes lzop, lrzip and grzip data only by starting a program of
// that name from the search path. Fakes that leave a mark come first on it here: none
// may be started, and such input, like a format no exchange comes in, fails with one
// line and writes nothing.
TEST(ReadFormatsTest, NoProgramIsStartedAndForeignFormatsAreRefused) {
  testing_support::TempDir root;
  fs::path fakes = root.path / "fakes";
  fs::create_directories(fakes);
  for (const char* program : {"lzop", "lrzip", "grzip"}) {
    fs::path fake = fakes / program;
    WriteBytes(fake, "#!/bin/sh\n: > \"$0.started\"\ncat > /dev/null\nexit 1\n");
    fs::permissions(fake, fs::perms::owner_all);
  }
  const char* path = std::getenv("PATH");
  const std::map<std::string, std::string> environment = {
      {"PATH", fakes.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
  const std::string data = RecordLines(10'000);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"lzop file of one stored block", LzopFile("1CV77.DAT", data)},
      {"tar in lzop", LzopFile("a.tar", WrittenArchive(archive_write_set_format_ustar, nullptr))},
      // Their headers are all that libarchive looks at before it starts the program.
      {"lrzip header", std::string("LRZI\x00\x06", 6) + data},
      {"grzip header", std::string("GRZipII\x00\x02\x04:)", 12) + data},
      {"xar", WrittenArchive(archive_write_set_format_xar, nullptr)},
      {"ISO 9660", WrittenArchive(archive_write_set_format_iso9660, nullptr)},
      {"ar (System V)", WrittenArchive(archive_write_set_format_ar_svr4, nullptr)},
      {"ar (BSD)", WrittenArchive(archive_write_set_format_ar_bsd, nullptr)},
      {"WARC", WrittenArchive(archive_write_set_format_warc, nullptr)},
      {"mtree", WrittenArchive(archive_write_set_format_mtree, nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.bytes.size(), 100u);
    fs::path work = root.path / "work";
    fs::create_directories(work);
    WriteBytes(root.path / "input", c.bytes);
    Finished extracted = RunTool(ExtractCommand(root.path / "input", work), {}, environment);
    EXPECT_EQ(extracted.status, 1) << extracted.output;
    EXPECT_EQ(std::count(extracted.output.begin(), extracted.output.end(), '\n'), 1)
        << extracted.output;
    EXPECT_TRUE(fs::is_empty(work));
    fs::remove_all(work);
  }
  for (const fs::directory_entry& item : fs::directory_iterator(fakes))
    EXPECT_NE(item.path().extension(), ".started") << item.path().stem() << " was started";
}

}  // namespace
