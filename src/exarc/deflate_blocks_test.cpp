// Tests of the walk to a deflate stream's final block: the same answer as zlib's inflate
// on streams of every kind of block, and never an answer where zlib has none.
#include "exarc/deflate_blocks.h"

#include <libdeflate.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "exarc/exarc_test_support.h"

namespace {

using exarc::FinalBlock;
using exarc_testing::RandomBytes;
using exarc_testing::RecordLines;

using Stream = std::vector<unsigned char>;

struct Answer {
  bool found = false;
  FinalBlock block;
};

// On a copy of exactly the stream's bytes, so that a read past them shows under the
// sanitizers.
Answer Walk(const Stream& stream) {
  std::unique_ptr<unsigned char[]> exact(new unsigned char[stream.size()]);
  std::copy(stream.begin(), stream.end(), exact.get());
  exarc::DeflateWalkTables tables;
  Answer answer;
  answer.found = exarc::WalkToFinalBlock(tables, exact.get(), stream.size(), answer.block);
  return answer;
}

Answer Inflate(const Stream& stream) {
  z_stream inflater = {};
  EXPECT_EQ(inflateInit2(&inflater, -MAX_WBITS), Z_OK);
  std::vector<unsigned char> scratch;
  Answer answer;
  answer.found =
      exarc::InflateToFinalBlock(inflater, stream.data(), stream.size(), scratch, answer.block);
  inflateEnd(&inflater);
  return answer;
}

// One raw zlib stream of `pieces`, each ended by `flush` (a block boundary at any bit
// with Z_BLOCK and Z_PARTIAL_FLUSH), the level changed between pieces when asked.
Stream ZlibStream(const std::vector<std::string>& pieces, int level, int strategy, int flush,
                  bool vary_level = false) {
  z_stream z = {};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
  Stream stream;
  std::vector<unsigned char> buffer(1 << 16);
  for (size_t i = 0; i <= pieces.size(); ++i) {
    const bool last = i == pieces.size();
    if (!last && vary_level && i > 0) {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      EXPECT_EQ(deflateParams(&z, static_cast<int>(i % 10), strategy), Z_OK);
      stream.insert(stream.end(), buffer.data(), buffer.data() + buffer.size() - z.avail_out);
    }
    z.next_in = last ? nullptr : reinterpret_cast<Bytef*>(const_cast<char*>(pieces[i].data()));
    z.avail_in = last ? 0 : static_cast<uInt>(pieces[i].size());
    int result = Z_OK;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      result = deflate(&z, last ? Z_FINISH : flush);
      stream.insert(stream.end(), buffer.data(), buffer.data() + buffer.size() - z.avail_out);
    } while (last ? result == Z_OK : z.avail_out == 0);
    EXPECT_EQ(result, last ? Z_STREAM_END : Z_OK);
  }
  deflateEnd(&z);
  return stream;
}

Stream LibdeflateStream(const std::string& input, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  EXPECT_NE(compressor, nullptr);
  Stream stream(libdeflate_deflate_compress_bound(compressor, input.size()));
  stream.resize(libdeflate_deflate_compress(compressor, input.data(), input.size(), stream.data(),
                                            stream.size()));
  libdeflate_free_compressor(compressor);
  return stream;
}

// Writes bits low first, as a deflate stream holds them.
struct BitWriter {
  Stream bytes;
  unsigned used = 0;  // bits of the last byte taken

  void Put(unsigned value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (used % 8 == 0)
        bytes.push_back(0);
      bytes.back() |= static_cast<unsigned char>(((value >> i) & 1) << (used % 8));
      used = (used + 1) % 8;
    }
  }
};

// A final dynamic block whose literal/length code has one code only, of one bit, the
// end of the block: an incomplete code, which inflaters allow. Its distance code has
// no code at all or also one of one bit.
Stream OneCodeBlock(bool one_distance_code) {
  BitWriter out;
  out.Put(1, 1);   // final
  out.Put(2, 2);   // dynamic
  out.Put(0, 5);   // 257 literal/length lengths
  out.Put(0, 5);   // 1 distance length
  out.Put(14, 4);  // 18 code-length lengths, in their order up to the one of symbol 1
  for (unsigned i = 0; i < 18; ++i)
    out.Put(i == 3 || i == 17 ? 1 : 0, 3);  // lengths 0 and 1 get one-bit codes: 0 and 1
  for (unsigned i = 0; i < 256; ++i)
    out.Put(0, 1);
  out.Put(1, 1);  // the end of the block has a code of one bit
  out.Put(one_distance_code ? 1 : 0, 1);
  out.Put(0, 1);  // that end of the block
  return out.bytes;
}

// A final fixed block of `literals` zero bytes, then a match of length 3 with the
// literal/length symbol `length` and the distance symbol `distance` (its extra bits 0),
// then as many zero bytes again, and the end: a match that far from the stream's end
// is walked as most are.
Stream FixedBlockWithMatch(unsigned literals, unsigned length, unsigned distance) {
  BitWriter out;
  const auto code = [&](unsigned value, unsigned bits) {  // Huffman codes go highest bit first
    unsigned reversed = 0;
    for (unsigned i = 0; i < bits; ++i)
      reversed |= ((value >> i) & 1) << (bits - 1 - i);
    out.Put(reversed, bits);
  };
  out.Put(1, 1);  // final
  out.Put(1, 2);  // fixed
  for (unsigned i = 0; i < literals; ++i)
    code(0x30, 8);  // the literal 0
  code(length < 280 ? length - 256 : length - 280 + 0xc0, length < 280 ? 7 : 8);
  code(distance, 5);
  if (distance >= 4 && distance < 30)
    out.Put(0, (distance - 2) / 2);
  for (unsigned i = 0; i < literals; ++i)
    code(0x30, 8);
  code(0, 7);  // the end of the block
  return out.bytes;
}

TEST(DeflateBlocksTest, WalkFindsWhatZlibFinds) {
  const std::string text = RecordLines(600'000);
  const std::string noise = RandomBytes(100'000);
  const std::string mixed = text.substr(0, 70'000) + noise.substr(0, 40'000) + text.substr(5, 9);
  std::vector<std::string> pieces;
  for (size_t at = 0, length = 1; at < 200'000; at += length, length = length * 7 % 3001 + 1)
    pieces.push_back((at / 20'000) % 3 == 1 ? noise.substr(at % 50'000, length)
                                            : text.substr(at, length));
  struct Case {
    std::string what;
    Stream stream;
  };
  std::vector<Case> cases = {
      {"fixed, empty", {0x03, 0x00}},
      {"stored, empty", {0x01, 0x00, 0x00, 0xff, 0xff}},
      {"dynamic, one literal/length code, no distance code", OneCodeBlock(false)},
      {"dynamic, one literal/length code, one distance code", OneCodeBlock(true)},
  };
  for (int level = 0; level <= 12; ++level) {
    for (const std::string* input : {&text, &noise, &mixed}) {
      cases.push_back({"libdeflate " + std::to_string(level), LibdeflateStream(*input, level)});
      cases.push_back({"libdeflate, short", LibdeflateStream(input->substr(0, 9 + level), level)});
    }
  }
  cases.push_back({"libdeflate, empty", LibdeflateStream("", 6)});
  for (int level : {0, 1, 6, 9}) {
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
      for (int flush : {Z_NO_FLUSH, Z_BLOCK, Z_PARTIAL_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH}) {
        const std::string what = "zlib " + std::to_string(level) + " strategy " +
                                 std::to_string(strategy) + " flush " + std::to_string(flush);
        cases.push_back({what, ZlibStream(pieces, level, strategy, flush)});
        cases.push_back(
            {what + ", levels varied", ZlibStream(pieces, level, strategy, flush, true)});
      }
    }
  }
  cases.push_back({"zlib, empty", ZlibStream({}, 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer zlib = Inflate(c.stream);
    ASSERT_TRUE(zlib.found);
    const Answer walk = Walk(c.stream);
    ASSERT_TRUE(walk.found);
    EXPECT_EQ(walk.block.start, zlib.block.start);
    EXPECT_EQ(walk.block.end, zlib.block.end);
  }
}

// A stream cut short or lengthened by a byte has no answer; with a bit flipped, it has
// an answer from the walk only when zlib gives the same one: the walk never reads past
// the stream, and never takes a damaged stream for a sound one.
TEST(DeflateBlocksTest, DamagedStreamsGetNoOtherAnswerThanZlibs) {
  const std::string text = RecordLines(40'000);
  const std::string noise = RandomBytes(3'000);
  const std::vector<Stream> streams = {
      LibdeflateStream(text, 6),
      LibdeflateStream(text.substr(0, 300), 6),  // fixed codes
      LibdeflateStream(noise, 6),                // stored
      LibdeflateStream(text + noise + text.substr(0, 999), 1),
      ZlibStream({text.substr(0, 5'000), noise.substr(0, 100), text.substr(7, 3'000)}, 6,
                 Z_DEFAULT_STRATEGY, Z_BLOCK),
      OneCodeBlock(true),
  };
  int flipped = 0;
  int flips_refused = 0;
  for (size_t s = 0; s < streams.size(); ++s) {
    SCOPED_TRACE(s);
    const Stream& sound = streams[s];
    for (size_t cut = 0; cut < sound.size(); cut += 1 + sound.size() / 300) {
      SCOPED_TRACE(cut);
      EXPECT_FALSE(
          Walk(Stream(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(cut))).found);
    }
    Stream lengthened = sound;
    lengthened.push_back(0);
    EXPECT_FALSE(Walk(lengthened).found);
    for (size_t bit = 0; bit < sound.size() * 8; bit += 1 + sound.size() / 100) {
      SCOPED_TRACE(bit);
      Stream variant = sound;
      variant[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
      const Answer walk = Walk(variant);
      ++flipped;
      if (!walk.found) {
        ++flips_refused;
        continue;
      }
      const Answer zlib = Inflate(variant);
      ASSERT_TRUE(zlib.found);
      EXPECT_EQ(walk.block.start, zlib.block.start);
      EXPECT_EQ(walk.block.end, zlib.block.end);
    }
  }
  // Codes that stand for nothing and distances too far back, before the data fills the
  // window and after.
  struct Case {
    const char* what;
    unsigned literals;
    unsigned length;
    unsigned distance;
    bool sound;
  };
  const Case cases[] = {
      {"a match just within the data", 20, 257, 8, true},
      {"a match too far back", 20, 257, 9, false},
      {"a match past a full window", 40'000, 257, 29, true},
      {"distance symbol 30 early", 20, 257, 30, false},
      {"distance symbol 31 past a full window", 40'000, 257, 31, false},
      {"length symbol 286 early", 20, 286, 0, false},
      {"length symbol 287 past a full window", 40'000, 287, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Stream stream = FixedBlockWithMatch(c.literals, c.length, c.distance);
    EXPECT_EQ(Inflate(stream).found, c.sound);
    const Answer walk = Walk(stream);
    EXPECT_EQ(walk.found, c.sound);
    if (c.sound) {
      EXPECT_EQ(walk.block.end, Inflate(stream).block.end);
    }
  }
  // Both outcomes were seen: a flipped bit in a literal's code changes no block.
  EXPECT_GT(flips_refused, 0);
  EXPECT_LT(flips_refused, flipped);
}

}  // namespace
