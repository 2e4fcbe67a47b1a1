// Tests of the parallel deflate stream: what any inflater reads back, the same bytes
// on any number of threads, the ratio of one stream, and a refusing sink.
#include "exarc/parallel_deflate.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exarc/exarc_test_support.h"

namespace {

using exarc::ParallelDeflate;
using exarc_testing::AllThreads;
using exarc_testing::RandomBytes;
using exarc_testing::RecordLines;

// When a write is refused, `ok` stays false and the checksum and size stay zero; `stream` still
// holds what the sink took before that.
struct Compressed {
  bool ok = false;
  std::string stream;
  uint32_t crc = 0;
  uint64_t input_size = 0;
};

// Feeds `input` in uneven pieces, so that pieces straddle the block boundaries.
Compressed Deflate(const std::string& input, int threads, size_t block_size) {
  Compressed result;
  ParallelDeflate deflate(
      threads, 6,
      [&](const unsigned char* data, size_t size) {
        result.stream.append(reinterpret_cast<const char*>(data), size);
        return true;
      },
      block_size);
  size_t offset = 0;
  // `piece` runs 1, 4, 13, 40, so the sizes fed are 2, 5, 14, 41 and so on. Once `piece` reaches
  // 265720, the remainder brings the size back to 65721. The added 1 keeps every step moving
  // forward, even after `piece` wraps around.
  for (size_t piece = 1; offset < input.size(); piece = piece * 3 + 1) {
    size_t take = std::min(piece % 200'000 + 1, input.size() - offset);
    if (!deflate.Write(input.data() + offset, take))
      return result;
    offset += take;
  }
  result.ok = deflate.Finish();
  // Read after Finish: a last, partly filled block enters the CRC and the input size only when
  // Finish submits it.
  result.crc = deflate.Crc();
  result.input_size = deflate.InputSize();
  EXPECT_EQ(deflate.OutputSize(), result.stream.size());
  return result;
}

// zlib's inflate over the raw stream; it must end exactly at the stream's end.
bool Inflate(const std::string& stream, std::string& output) {
  z_stream z = {};
  // Negative window bits mean raw deflate, with no header or trailing checksum, so the callers
  // compare the content themselves.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
    return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  std::vector<unsigned char> buffer(1 << 16);
  int result = Z_OK;
  // A truncated stream cannot spin here: with no input left and no progress, inflate returns
  // Z_BUF_ERROR, which ends the loop.
  while (result == Z_OK) {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&z, Z_NO_FLUSH);
    output.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
  }
  bool whole = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

// One pass over the whole input, as a check on the value that Emit combines block by block.
uint32_t Crc32(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

TEST(ParallelDeflateTest, StreamsReadBackAndAreTheSameOnAnyNumberOfThreads) {
  constexpr size_t kBlock = exarc::kDeflateBlockSize;
  // Blocks smaller than deflate's window: the dictionary reaches over several of them.
  constexpr size_t kSmallBlock = 4096;
  struct Case {
    const char* what;
    std::string input;
    size_t block_size;
  };
  // The empty input yields just the closing two bytes. After exactly one block, Submit has already
  // prepared a second that holds only a dictionary, and Finish must skip it. With 4096-byte blocks
  // the dictionary grows by 4096 a block, reaching the full 32768 after eight.
  const std::vector<Case> cases = {
      {"empty", "", kBlock},
      {"one byte", "x", kBlock},
      {"exactly one block", RecordLines(kBlock), kBlock},
      {"one block and one byte", RecordLines(kBlock + 1), kBlock},
      {"several blocks, last one short", RecordLines(5 * kBlock + 777), kBlock},
      {"incompressible", RandomBytes(3 * kBlock + 5), kBlock},
      {"several hundred small blocks", RecordLines(400 * kSmallBlock + 3), kSmallBlock},
      {"one long run of a byte", std::string(3 * kBlock, 'a'), kBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Compressed one = Deflate(c.input, 1, c.block_size);
    ASSERT_TRUE(one.ok);
    std::string inflated;
    EXPECT_TRUE(Inflate(one.stream, inflated));
    // Compared inside EXPECT_TRUE so that a mismatch does not print both long strings.
    EXPECT_TRUE(inflated == c.input);
    EXPECT_EQ(one.crc, Crc32(c.input));
    EXPECT_EQ(one.input_size, c.input.size());
    // Two is the smallest count that starts workers; the one-thread run above compresses on the
    // calling thread.
    for (int threads : {2, AllThreads()}) {
      SCOPED_TRACE(threads);
      Compressed many = Deflate(c.input, threads, c.block_size);
      ASSERT_TRUE(many.ok);
      EXPECT_TRUE(many.stream == one.stream);
      EXPECT_EQ(many.crc, one.crc);
    }
  }
}

// Blocks compressed on their own still make a stream no larger than one zlib stream at
// the same level.
TEST(ParallelDeflateTest, StreamIsNoLargerThanOneZlibStream) {
  const std::string input = RecordLines(8 << 20);
  uLongf single_size = compressBound(static_cast<uLong>(input.size()));
  std::vector<Bytef> single(single_size);
  ASSERT_EQ(compress2(single.data(), &single_size, reinterpret_cast<const Bytef*>(input.data()),
                      static_cast<uLong>(input.size()), 6),
            Z_OK);
  Compressed parallel = Deflate(input, AllThreads(), exarc::kDeflateBlockSize);
  ASSERT_TRUE(parallel.ok);
  EXPECT_LE(parallel.stream.size(), single_size);
}

// Every block's final-block flag is cleared and its end padded to a byte wherever the
// compressor left them: at every bit offset, after stored, fixed and dynamic blocks, and
// with several compressor blocks in one of ours. Thousands of tiny blocks of mixed
// content, each stream checked by zlib and against the input.
TEST(ParallelDeflateTest, EveryBlockEndIsRewrittenSoundly) {
  const std::string text = RecordLines(1 << 20);
  const std::string noise = RandomBytes(1 << 16);
  struct Case {
    const char* what;
    size_t block_size;
    size_t length_step;
    size_t longest;
  };
  const std::vector<Case> cases = {
      {"one-byte blocks", 1, 1, 64},
      {"blocks of a few bytes: fixed codes", 7, 13, 2000},
      {"blocks of hundreds of bytes: dynamic codes", 301, 997, 60'000},
      {"blocks the compressor splits in several", 200'000, 150'001, 1 << 20},
  };
  int streams = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t length = 0; length <= c.longest; length += c.length_step) {
      SCOPED_TRACE(length);
      // Text with stretches of noise: stored blocks among compressed ones.
      std::string input = text.substr(0, length);
      for (size_t at = length / 3; at < length; at += 5 * c.block_size + 11)
        input.replace(at, std::min({c.block_size, length - at, noise.size()}), noise, 0,
                      std::min({c.block_size, length - at, noise.size()}));
      Compressed compressed = Deflate(input, 1, c.block_size);
      ASSERT_TRUE(compressed.ok);
      std::string inflated;
      ASSERT_TRUE(Inflate(compressed.stream, inflated));
      ASSERT_TRUE(inflated == input);
      ASSERT_EQ(compressed.crc, Crc32(input));
      ++streams;
    }
  }
  EXPECT_GT(streams, 100);
}

// A sink that refuses its bytes (a full disk) stops the stream at once, with every
// thread busy, and nothing more reaches it.
TEST(ParallelDeflateTest, RefusingSinkStopsTheStream) {
  const std::string input = RandomBytes(64 * exarc::kDeflateBlockSize);
  // Each block is one sink call, so the 64 blocks reach even the 20th.
  for (int refused_call : {1, 3, 20}) {
    SCOPED_TRACE(refused_call);
    int calls = 0;
    int calls_after_refusal = 0;
    ParallelDeflate deflate(AllThreads(), 6, [&](const unsigned char*, size_t) {
      ++calls;
      if (calls > refused_call)
        ++calls_after_refusal;
      // With 3, calls 1 and 2 are accepted and call 3 is refused.
      return calls < refused_call;
    });
    bool written = true;
    for (size_t offset = 0; written && offset < input.size(); offset += 100'000)
      written =
          deflate.Write(input.data() + offset, std::min<size_t>(100'000, input.size() - offset));
    // Blocks may still be in flight when the last Write returns, so the refusal can surface in
    // either call.
    EXPECT_FALSE(written && deflate.Finish());
    EXPECT_FALSE(deflate.Write("x", 1));
    EXPECT_FALSE(deflate.Finish());
    // A null reason tells a refusing sink from a failed compressor.
    EXPECT_EQ(deflate.Failure(), nullptr);
    EXPECT_EQ(calls, refused_call);
    EXPECT_EQ(calls_after_refusal, 0);
  }
}

TEST(ParallelDeflateTest, ThreadCountIsTheConfiguredOneWhenItIsANumber) {
  struct Case {
    const char* value;
    int expected;  // 0: the number of cores
  };
  const std::vector<Case> cases = {{"1", 1},    {"4", 4},  {"256", 256}, {"0", 0}, {"257", 0},
                                   {"four", 0}, {"4x", 0}, {"", 0},      {"-2", 0}};
  const int cores = exarc::CompressionThreads(nullptr);
  EXPECT_GE(cores, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(exarc::CompressionThreads(c.value), c.expected == 0 ? cores : c.expected);
  }
}

}  // namespace
