// Where a raw deflate stream's final block starts and where the stream ends, to the bit.
//
// A block header need not start on a byte, so the one way to find the final block is to
// decode every block before it. The walker here decodes the Huffman codes and skips
// their extra bits without producing any output, which costs a small part of what
// inflating does; zlib's inflate, stopping at every block boundary, gives the same
// answer and is kept as the fallback and the reference.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace exarc {

// Bit offsets from the stream's first byte, the lowest bit of a byte first.
struct FinalBlock {
  uint64_t start = 0;  // the final block's header
  uint64_t end = 0;    // the first bit after its end-of-block code (or stored bytes)
};

// The decoding tables a walk builds for each block with codes of its own, and the fixed
// codes' tables, built once; reused from walk to walk.
struct DeflateWalkTables {
  std::vector<uint32_t> lengths;       // literal/length code
  std::vector<uint32_t> lean_lengths;  // the same, for a walk that need not check distances
  std::vector<uint32_t> distances;
  std::vector<uint32_t> code_lengths;
  std::vector<uint32_t> fixed_lengths;
  std::vector<uint32_t> fixed_lean_lengths;
  std::vector<uint32_t> fixed_distances;
};

// Walks the whole stream's blocks. True when every block is sound (codes, lengths,
// distances within the data before them) and the final block ends in the stream's last
// byte; false for anything else, also a stream that would need a bit past `size`.
bool WalkToFinalBlock(DeflateWalkTables& tables, const unsigned char* stream, size_t size,
                      FinalBlock& found);

// The same answer from zlib's inflate (reset first, -MAX_WBITS), which writes the data
// into `scratch` as it goes.
bool InflateToFinalBlock(z_stream& inflater, const unsigned char* stream, size_t size,
                         std::vector<unsigned char>& scratch, FinalBlock& found);

}  // namespace exarc
