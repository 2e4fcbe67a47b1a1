// The comma field scan shared by the base list, the record tests and the value lists.
//
// The scan looks at the line in blocks of 64 bytes. One pass over a block finds its
// commas and double quotes as bits, and a few bit operations then give all of the
// block's separators at once; the fields are handed out from that set, one bit each.
// Fields are short, so a byte-by-byte search would pay a mispredicted branch at the end
// of nearly every field. FindField and NextField are the same walk: FindField takes n
// fields of it from the start of the line.
#include "config/field.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define EXFILTER_FIELD_SSE2 1
#endif

namespace {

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

// The separators of the block from start (a multiple of 64) on, for the field whose
// separator search starts at from in that block. A plain field ends at the first comma
// at or after from; a quoted one at the first comma at or after from with a double quote
// just before it.
inline std::uint64_t ScanBlock(std::string_view line, std::size_t start, std::size_t from,
                               bool quoted) {
  const BlockBits block = ReadBlock(line, start);
  // A quote that ends the block before pairs with a comma that starts this one.
  const std::uint64_t quoteBefore = start > 0 && line[start - 1] == '"' ? 1 : 0;
  const std::uint64_t closes = block.commas & ((block.quotes << 1) | quoteBefore);
  // Commas that a double quote follows: the field after them is quoted. One that ends
  // the block leaves its field to the next block's scan.
  const std::uint64_t opens = block.commas & (block.quotes >> 1);
  const std::uint64_t live = ~std::uint64_t{0} << (from % kBlock);

  // When every quoted field that is open in this block closes at the next comma, every
  // comma from from on is a separator. Each opening quote is added into the non-comma
  // bits: the carry runs up to the next comma, which must then have a quote before it.
  // A field whose carry runs out of the block is checked with the next block.
  const std::uint64_t openQuotes = ((opens & live) << 1) | (quoted ? live & (0 - live) : 0);
  const std::uint64_t reached = (~block.commas + openQuotes) & block.commas;
  if ((reached & ~closes) == 0)
    return block.commas & live;

  // Otherwise one separator after the other.
  std::uint64_t separators = 0;
  std::uint64_t rest = live;
  for (;;) {
    const std::uint64_t bits = (quoted ? closes : block.commas) & rest;
    if (bits == 0)
      return separators;
    const std::uint64_t bit = bits & (0 - bits);
    separators |= bit;
    quoted = (opens & bit) != 0;
    rest = ~((bit << 1) - 1);  // the bits after bit; none when it is the block's last
  }
}

// Whether the field that starts at begin (below the line's size) is quoted. Its
// separator search starts one past the comma before it, or at 1 for field 1, so a comma
// in the very first position belongs to field 1: field 1 is quoted only when the line
// starts with a comma and a double quote.
inline bool QuotedFrom(std::string_view line, std::size_t begin) {
  if (begin == 0)
    return line.size() >= 2 && line[0] == ',' && line[1] == '"';
  return line[begin] == '"';
}

// The field count - 1 fields after the cursor's current one (count >= 1): its span,
// and the cursor moved past it.
inline FieldSpan Advance(FieldCursor& cursor, long long count) {
  const std::string_view line = cursor.line;
  if (cursor.exhausted)
    return {line.size(), line.size(), false};
  if (!cursor.started) {
    cursor.started = true;
    cursor.blockStart = 0;
    if (line.size() >= 2)
      cursor.separatorBits = ScanBlock(line, 0, 1, QuotedFrom(line, 0));
  }
  for (;;) {
    // The fields that end in this block: the ones before the field wanted are passed
    // over a bit at a time, and only the last of them says where the next one begins.
    std::uint64_t bits = cursor.separatorBits;
    std::uint64_t passed = 0;
    for (; bits != 0 && count > 1; --count) {
      passed = bits & (0 - bits);
      bits ^= passed;
    }
    if (passed != 0)
      cursor.begin = cursor.blockStart + std::countr_zero(passed) + 1;
    if (bits != 0) {
      const std::size_t begin = cursor.begin;
      const std::size_t p = cursor.blockStart + std::countr_zero(bits);
      cursor.separatorBits = bits & (bits - 1);
      cursor.begin = p + 1;
      return {begin, p, true};
    }
    const std::size_t next = cursor.blockStart + kBlock;
    if (next >= line.size()) {
      // The last search failed: the current field runs to the end of the line, and no
      // field after it is present.
      cursor.exhausted = true;
      if (count == 1)
        return {cursor.begin, line.size(), true};
      return {line.size(), line.size(), false};
    }
    // The current field goes on into the next block.
    cursor.blockStart = next;
    cursor.separatorBits = ScanBlock(line, next, next, QuotedFrom(line, cursor.begin));
  }
}

}  // namespace

FieldSpan NextField(FieldCursor& cursor) {
  return Advance(cursor, 1);
}

FieldSpan FindField(std::string_view line, int n) {
  if (n < 1)
    return {};
  FieldCursor cursor{line};
  return Advance(cursor, n);
}

std::string_view ExtractField(std::string_view line, int n) {
  FieldSpan span = FindField(line, n);
  if (!span.present)
    return {};
  return line.substr(span.begin, span.end - span.begin);
}
