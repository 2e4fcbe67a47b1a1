// Tests of ZIP data inflated outside libarchive: a ZIP whose headers, sizes, CRC or
// deflate data are damaged, consistently or not, is refused with one line, and the
// intact one arrives byte-exact.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "exarc/exarc_test_support.h"
#include "exarc/little_endian.h"

namespace {

namespace fs = std::filesystem;
using exarc_testing::ExtractCommand;
using exarc_testing::Files;
using exarc_testing::Finished;
using exarc_testing::PackCommand;
using exarc_testing::RandomBytes;
using exarc_testing::ReadBytes;
using exarc_testing::RecordLines;
using exarc_testing::RegularFilesIn;
using exarc_testing::RunTool;
using exarc_testing::WriteBytes;
using exarc_testing::WriteFiles;

constexpr size_t kInflaterBlock = size_t{1} << 20;

const unsigned char* At(const std::string& bytes, size_t at) {
  return reinterpret_cast<const unsigned char*>(bytes.data()) + at;
}

uint32_t Le32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(exarc::LittleEndian(At(bytes, at), 4));
}

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  exarc::PutLittleEndian(reinterpret_cast<unsigned char*>(bytes.data()) + at, value, 4);
}

uint16_t Le16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(exarc::LittleEndian(At(bytes, at), 2));
}

// Where the first entry's headers and data lie in a ZIP exarc wrote.
struct FirstEntry {
  size_t local = 0;    // its local header
  size_t central = 0;  // its central directory record
  size_t data = 0;     // its deflate data
  size_t compressed = 0;
};

FirstEntry Locate(const std::string& zip) {
  FirstEntry entry;
  size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  EXPECT_NE(end, std::string::npos);
  entry.central = Le32(zip, end + 16);
  EXPECT_EQ(Le32(zip, entry.central), 0x02014B50u);
  entry.local = Le32(zip, entry.central + 42);
  entry.data = entry.local + 30 + Le16(zip, entry.local + 26) + Le16(zip, entry.local + 28);
  entry.compressed = Le32(zip, entry.central + 20);
  return entry;
}

class ZipDataTest : public exarc_testing::DirectoryTest {
 protected:
  fs::path work_ = root_ / "work";
  fs::path archive_ = root_ / "in.zip";

  Finished Extract(const std::string& bytes) {
    fs::remove_all(work_);
    fs::create_directories(work_);
    WriteBytes(archive_, bytes);
    return RunTool(ExtractCommand(archive_, work_));
  }
};

TEST_F(ZipDataTest, DamagedDataHeadersAndSizesAreRefusedWithOneLine) {
  // The first entry spans many of the inflater's blocks: more than the 8 MiB from which
  // an entry is inflated ahead on a thread of its own.
  const Files files = {{"1CV77.DAT", RecordLines(9 * kInflaterBlock + 5)},
                       {"random.bin", RandomBytes(200'000)},
                       {"last.txt", "last"}};
  fs::create_directories(work_);
  WriteFiles(work_, files);
  fs::path packed = root_ / "packed.zip";
  Finished made = RunTool(PackCommand(packed, work_));
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string zip = ReadBytes(packed);
  const FirstEntry first = Locate(zip);
  ASSERT_EQ(Le32(zip, first.local), 0x04034B50u);

  Finished intact = Extract(zip);
  ASSERT_EQ(intact.status, 0) << intact.output;
  EXPECT_TRUE(RegularFilesIn(work_) == files);

  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases;
  auto flipped = [&](size_t bit) {
    std::string bytes = zip;
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
    return bytes;
  };
  // Every bit of the CRC-32 and both sizes, in the local header and in the central
  // directory.
  for (size_t fields : {first.local + 14, first.central + 16}) {
    for (size_t bit = fields * 8; bit < (fields + 12) * 8; ++bit)
      cases.push_back({"header bit " + std::to_string(bit) + " flipped", flipped(bit)});
  }
  for (size_t bit = first.data * 8; bit < (first.data + first.compressed) * 8;
       bit += first.compressed * 8 / 150 + 1)
    cases.push_back({"deflate bit " + std::to_string(bit) + " flipped", flipped(bit)});
  // Both headers agreeing on a compressed size that cuts the deflate data short, or
  // that takes in the next header's bytes; and on a wrong CRC.
  for (int64_t change : {-1, 1, -4096}) {
    std::string bytes = zip;
    for (size_t record : {first.local + 18, first.central + 20})
      PutLe32(bytes, record, static_cast<uint32_t>(first.compressed + change));
    cases.push_back({"compressed size changed by " + std::to_string(change), bytes});
  }
  {
    std::string bytes = zip;
    for (size_t record : {first.local + 14, first.central + 16})
      PutLe32(bytes, record, Le32(zip, record) ^ 1);
    cases.push_back({"both CRCs changed alike", bytes});
  }
  // A cut at every block boundary of the inflater's reads and a byte either side, and
  // within the end record.
  for (size_t block = kInflaterBlock; block < zip.size(); block += kInflaterBlock) {
    for (size_t cut : {block - 1, block, block + 1})
      cases.push_back({"cut at " + std::to_string(cut), zip.substr(0, cut)});
  }
  for (size_t cut = zip.size() - 22; cut < zip.size(); ++cut)
    cases.push_back({"cut at " + std::to_string(cut), zip.substr(0, cut)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Finished finished = Extract(c.bytes);
    EXPECT_EQ(finished.status, 1) << finished.output;
    EXPECT_EQ(finished.output.rfind("exarc: ", 0), 0u) << finished.output;
    EXPECT_EQ(finished.output.find('\n'), finished.output.size() - 1) << finished.output;
  }
}

}  // namespace
