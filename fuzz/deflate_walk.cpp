// The walk to a raw deflate stream's final block against zlib's inflate, which decodes
// every byte: whenever the walk finds the final block, zlib finds the same one, to the
// bit. The first byte picks the stream: below 128 the rest of the input is the stream
// itself; otherwise the rest (after two bytes) is compressed by libdeflate at a level
// from the first byte, as exarc's packing does, and the walk must then find its final
// block, unless the two bytes name a bit to flip first.
#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "exarc/deflate_blocks.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/targets.h"

namespace {

struct Inflater {
  z_stream stream = {};
  Inflater() { FUZZ_CHECK(inflateInit2(&stream, -MAX_WBITS) == Z_OK); }
  ~Inflater() { inflateEnd(&stream); }
};

using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;

// libdeflate's stream of `data`, with one bit flipped when `flip` is not zero.
std::vector<unsigned char> Compressed(int level, unsigned flip, const unsigned char* data,
                                      size_t size) {
  Compressor compressor(libdeflate_alloc_compressor(level), libdeflate_free_compressor);
  FUZZ_CHECK(compressor != nullptr);
  std::vector<unsigned char> stream(libdeflate_deflate_compress_bound(compressor.get(), size));
  size_t produced =
      libdeflate_deflate_compress(compressor.get(), data, size, stream.data(), stream.size());
  FUZZ_CHECK(produced > 0);
  stream.resize(produced);
  if (flip != 0)
    stream[(flip - 1) / 8 % produced] ^= static_cast<unsigned char>(1u << ((flip - 1) % 8));
  return stream;
}

}  // namespace

int FuzzDeflateWalk(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const bool compress = data[0] >= 128;
  if (compress && size < 3)
    return 0;
  unsigned flip = 0;
  std::vector<unsigned char> stream;
  if (compress) {
    flip = data[1] | unsigned{data[2]} << 8;
    stream = Compressed(1 + data[0] % 12, flip, data + 3, size - 3);
  } else {
    stream.assign(data + 1, data + size);
  }
  // An exact copy on the heap: a read past its end is the sanitizer's to see.
  std::unique_ptr<unsigned char[]> exact(new unsigned char[stream.size()]);
  if (!stream.empty())
    std::memcpy(exact.get(), stream.data(), stream.size());

  exarc::DeflateWalkTables tables;
  exarc::FinalBlock walked;
  const bool walk_found = exarc::WalkToFinalBlock(tables, exact.get(), stream.size(), walked);
  Inflater inflater;
  std::vector<unsigned char> scratch;
  exarc::FinalBlock inflated;
  const bool inflate_found =
      exarc::InflateToFinalBlock(inflater.stream, exact.get(), stream.size(), scratch, inflated);
  if (walk_found) {
    FUZZ_CHECK(inflate_found);
    FUZZ_CHECK(walked.start == inflated.start);
    FUZZ_CHECK(walked.end == inflated.end);
  }
  if (compress && flip == 0)
    FUZZ_CHECK(walk_found);
  // The tables are kept from walk to walk: a second walk over the same stream agrees.
  exarc::FinalBlock again;
  FUZZ_CHECK(exarc::WalkToFinalBlock(tables, exact.get(), stream.size(), again) == walk_found);
  if (walk_found)
    FUZZ_CHECK(again.start == walked.start && again.end == walked.end);
  return 0;
}
