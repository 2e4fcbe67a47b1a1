// The comma field scan shared by the base list, the record tests and the value lists.
//
// The scan looks at the line in blocks of 64 bytes: one pass over a block finds its
// commas and double quotes as bits, and each separator search is then a few bit
// operations. Fields are short, so a byte-by-byte search would pay a mispredicted
// branch at the end of nearly every field.
#include "config/field.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define EXFILTER_FIELD_SSE2 1
#endif

namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::size_t kBlock = 64;

struct BlockBits {
  std::uint64_t commas = 0;
  std::uint64_t quotes = 0;
};

// The commas and quotes of the block of line that starts at start; bytes past the end
// of the line give no bits, and no byte past it is read.
BlockBits ReadBlock(std::string_view line, std::size_t start) {
  const char* data = line.data() + start;
  std::size_t size = line.size() - start;
  char padded[kBlock];
  if (size < kBlock) {
    std::memset(padded, 0, sizeof padded);
    std::memcpy(padded, data, size);
    data = padded;
  }
  BlockBits bits;
#ifdef EXFILTER_FIELD_SSE2
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i quote = _mm_set1_epi8('"');
  for (std::size_t group = 0; group < kBlock; group += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + group));
    std::uint64_t commas =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
    std::uint64_t quotes =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
    bits.commas |= commas << group;
    bits.quotes |= quotes << group;
  }
#else
  for (std::size_t i = 0; i < kBlock; ++i) {
    bits.commas |= static_cast<std::uint64_t>(data[i] == ',') << i;
    bits.quotes |= static_cast<std::uint64_t>(data[i] == '"') << i;
  }
#endif
  return bits;
}

// The number of set bits, without the library call that a target lacking a population
// count instruction would make of std::popcount.
inline int CountBits(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555);
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<int>((x * 0x0101010101010101) >> 56);
}

// The bits of the positions from pos to the end of pos's block.
std::uint64_t FromBit(std::size_t pos) {
  return ~std::uint64_t{0} << (pos % kBlock);
}

// The separator search continued in the blocks from start (a block boundary past the
// search's first position) on.
std::size_t SeparatorBeyond(std::string_view line, std::size_t start, bool quoted) {
  for (; start < line.size(); start += kBlock) {
    BlockBits block = ReadBlock(line, start);
    // A quote that ends the block before pairs with a comma that starts this one.
    std::uint64_t quoteBefore = line[start - 1] == '"' ? 1 : 0;
    std::uint64_t bits = quoted ? block.commas & ((block.quotes << 1) | quoteBefore) : block.commas;
    if (bits != 0)
      return start + std::countr_zero(bits);
  }
  return kNone;
}

// The separator that ends the field whose separator search starts at from, or kNone.
// Plain: the first comma at or after from. Quoted (the byte before from is a comma and
// the byte at from a double quote): the comma of the first double quote at or after
// from that a comma follows directly, i.e. the first comma after from with a quote just
// before it. The comma before from is a separator already found, or, for field 1,
// startsWithComma tells.
inline std::size_t FindSeparator(FieldCursor& cursor, std::size_t from, bool startsWithComma) {
  std::size_t start = from - from % kBlock;
  if (cursor.blockStart != start) {
    BlockBits block = ReadBlock(cursor.line, start);
    cursor.blockStart = start;
    cursor.commaBits = block.commas;
    cursor.quoteBits = block.quotes;
  }
  // Chosen without a branch: whether a field is quoted varies from field to field.
  std::uint64_t quoted = startsWithComma & (cursor.quoteBits >> (from % kBlock)) & 1;
  std::uint64_t fromBits = FromBit(from);
  std::uint64_t plain = cursor.commaBits & fromBits;
  std::uint64_t pairs = cursor.commaBits & (cursor.quoteBits << 1) & fromBits;
  std::uint64_t bits = plain ^ ((plain ^ pairs) & (std::uint64_t{0} - quoted));
  if (bits != 0)
    return start + std::countr_zero(bits);
  if (start + kBlock >= cursor.line.size())
    return kNone;
  return SeparatorBeyond(cursor.line, start + kBlock, quoted != 0);
}

inline FieldSpan Step(FieldCursor& cursor) {
  if (cursor.exhausted)
    return {cursor.line.size(), cursor.line.size(), false};
  std::string_view line = cursor.line;
  std::size_t s = cursor.separator;
  // A field is quoted only when the comma that starts it is followed by a double
  // quote; the search for its end starts at that quote itself. Both searches start one
  // past s, so a comma in the very first position belongs to field 1.
  std::size_t from = s + 1;
  std::size_t p = kNone;
  if (from < line.size()) {
    bool startsWithComma = !cursor.first || line[0] == ',';
    p = FindSeparator(cursor, from, startsWithComma);
  }
  FieldSpan span;
  span.begin = cursor.first ? 0 : s + 1;
  span.present = true;
  if (p == kNone) {
    span.end = line.size();
    cursor.exhausted = true;
  } else {
    span.end = p;
    cursor.separator = p;
  }
  cursor.first = false;
  return span;
}

}  // namespace

FieldSpan NextField(FieldCursor& cursor) {
  return Step(cursor);
}

FieldSpan FindField(std::string_view line, int n) {
  if (n < 1)
    return {};
  const std::size_t size = line.size();
  // The walk of NextField, block by block, with the state in registers. The current
  // field is number k and starts at begin; its separator is searched from from on. A
  // quoted field's separator is a comma with a double quote just before it: its opening
  // quote lies at or before from, so any such comma at or after from closes it.
  std::size_t begin = 0;
  std::size_t from = 1;
  bool quoted = size >= 2 && line[0] == ',' && line[1] == '"';
  long long k = 1;
  while (from < size) {
    const std::size_t start = from - from % kBlock;
    const BlockBits block = ReadBlock(line, start);
    const std::uint64_t quoteBefore = start > 0 && line[start - 1] == '"' ? 1 : 0;
    const std::uint64_t pairs = block.commas & ((block.quotes << 1) | quoteBefore);
    // Commas that a double quote follows: the field after them is quoted.
    const std::uint64_t quoteAfter = start + kBlock < size && line[start + kBlock] == '"' ? 1 : 0;
    const std::uint64_t opens = block.commas & ((block.quotes >> 1) | (quoteAfter << (kBlock - 1)));
    std::uint64_t live = FromBit(from);
    const std::uint64_t liveCommas = block.commas & live;

    // When every quoted field that is open in this block closes at the next comma,
    // every comma from from on is a separator, and the fields are counted off with a
    // few bit operations each. Each opening quote is added into the non-comma bits: the
    // carry runs up to the next comma, which must then have a quote before it. Only the
    // field after the block's last comma can carry out of the block; it is checked with
    // the next block, as the search for its separator goes on there.
    const std::uint64_t liveOpens = opens & live;
    const std::uint64_t openQuotes = (liveOpens << 1) | (quoted ? live & (0 - live) : 0);
    const std::uint64_t nonCommas = ~block.commas;
    const std::uint64_t carried = nonCommas + openQuotes;
    if ((carried & block.commas & ~pairs) == 0) {
      // Each comma ends one field: field k at the first, k + 1 at the next, and so on.
      const int separators = CountBits(liveCommas);
      if (n - k < separators) {
        // Field n ends at the (n - k + 1)-th comma and starts after the one before.
        std::uint64_t rest = liveCommas;
        std::uint64_t dropped = 0;
        for (long long j = k; j < n; ++j) {
          dropped = rest & (0 - rest);
          rest ^= dropped;
        }
        if (dropped != 0)
          begin = start + std::countr_zero(dropped) + 1;
        return {begin, start + std::countr_zero(rest), true};
      }
      if (separators > 0) {
        k += separators;
        const int last = static_cast<int>(kBlock) - 1 - std::countl_zero(liveCommas);
        begin = start + last + 1;
        quoted = ((opens >> last) & 1) != 0;
      }
      from = start + kBlock;
      continue;
    }

    // Otherwise one separator after the other.
    for (;;) {
      std::uint64_t plain = block.commas & live;
      std::uint64_t bits = plain ^ ((plain ^ (pairs & live)) & (std::uint64_t{0} - quoted));
      if (bits == 0)
        break;
      std::uint64_t bit = bits & (std::uint64_t{0} - bits);
      std::size_t p = start + std::countr_zero(bit);
      if (k >= n)
        return {begin, p, true};
      ++k;
      begin = p + 1;
      quoted = (opens & bit) != 0;
      live = ~((bit << 1) - 1);  // the bits after p; none when p is the block's last byte
      if (live == 0)
        break;
    }
    from = start + kBlock;
  }
  // The last search failed (or could not start): the current field runs to the end of
  // the line, and no field after it is present.
  if (k >= n)
    return {begin, size, true};
  return {size, size, false};
}

std::string_view ExtractField(std::string_view line, int n) {
  FieldSpan span = FindField(line, n);
  if (!span.present)
    return {};
  return line.substr(span.begin, span.end - span.begin);
}
