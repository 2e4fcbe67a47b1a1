// Where a raw deflate stream's final block starts and where the stream ends: a walk over
// its codes that writes nothing, and zlib's inflate as the reference.
#include "exarc/deflate_blocks.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace exarc {

namespace {

// A decoding table entry in 32 bits: the bits the symbol takes, its code and extra bits
// together (for a subtable pointer, the primary index bits); the code bits alone (for a
// pointer, the subtable's index bits); the kind; and the base value (for a pointer, the subtable's
// offset in the same vector). A symbol's value is its base plus its extra bits. Past the first
// window of data no distance can reach too far back, and the walk needs no more than the bits each
// symbol takes.
enum Kind : uint32_t { kValue, kLength, kEndOfBlock, kSubtable, kInvalid };

constexpr uint32_t kKindShift = 10;
constexpr uint32_t kLengthFlag = uint32_t{kLength} << kKindShift;
// Set for the end of block, a subtable pointer and an invalid code, none of them kValue
// or kLength.
constexpr uint32_t kUnusualMask = uint32_t{6} << kKindShift;

constexpr uint32_t Entry(Kind kind, unsigned code_bits, unsigned extra_bits, unsigned base) {
  return (code_bits + extra_bits) | code_bits << 5 | uint32_t{kind} << kKindShift | base << 16;
}
constexpr uint32_t SubtableEntry(unsigned index_bits, unsigned sub_bits, unsigned offset) {
  return index_bits | sub_bits << 5 | uint32_t{kSubtable} << kKindShift | offset << 16;
}
unsigned TakenBits(uint32_t entry) {
  return entry & 31;
}
unsigned CodeBits(uint32_t entry) {
  return (entry >> 5) & 31;
}
Kind KindOf(uint32_t entry) {
  return static_cast<Kind>((entry >> kKindShift) & 7);
}
unsigned Base(uint32_t entry) {
  return entry >> 16;
}

constexpr uint32_t kInvalidEntry = Entry(kInvalid, 0, 0, 0);
constexpr unsigned kMaxCodeBits = 15;
// Index bits of the first-level tables: the usual codes resolve in one look-up, and the
// tables stay a few kilobytes.
constexpr unsigned kLengthIndexBits = 11;
constexpr unsigned kDistanceIndexBits = 10;
constexpr unsigned kCodeLengthIndexBits = 7;  // the longest code-length code

// What a symbol stands for, before its code is known.
struct Meaning {
  Kind kind;
  unsigned extra_bits;
  unsigned base;
};

constexpr unsigned kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr unsigned kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr unsigned kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr unsigned kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists its code-length code's lengths.
constexpr unsigned char kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr unsigned kMaxLengthSymbols = 286;
constexpr unsigned kMaxDistanceSymbols = 30;

// A literal's value is the one byte it adds to the data.
Meaning LengthMeaning(unsigned symbol) {
  if (symbol < 256)
    return {kValue, 0, 1};
  if (symbol == 256)
    return {kEndOfBlock, 0, 0};
  if (symbol < 257 + 29)
    return {kLength, kLengthExtra[symbol - 257], kLengthBase[symbol - 257]};
  return {kInvalid, 0, 0};  // 286 and 287 have fixed codes but stand for nothing
}

Meaning DistanceMeaning(unsigned symbol) {
  if (symbol < 30)
    return {kValue, kDistanceExtra[symbol], kDistanceBase[symbol]};
  return {kInvalid, 0, 0};
}

// The value is the symbol; the repeat counts' extra bits are read with it.
Meaning CodeLengthMeaning(unsigned symbol) {
  constexpr unsigned kRepeatExtra[3] = {2, 3, 7};
  return {kValue, symbol < 16 ? 0 : kRepeatExtra[symbol - 16], symbol};
}

unsigned Reversed(unsigned code, unsigned bits) {
  unsigned reversed = 0;
  for (unsigned i = 0; i < bits; ++i, code >>= 1)
    reversed = reversed << 1 | (code & 1);
  return reversed;
}

// Builds the table of the canonical code with `lengths` (one per symbol) into `table`:
// 2^index_bits entries indexed by the next bits of the stream, and after them a subtable
// for each index that longer codes share. False for an over-subscribed code, and for an
// incomplete one unless `may_be_incomplete` and it has at most one code, of one bit (as
// inflaters allow for the literal/length and distance codes).
bool BuildTable(const unsigned char* lengths, unsigned count, Meaning (*meaning)(unsigned),
                unsigned index_bits, bool may_be_incomplete, std::vector<uint32_t>& table) {
  unsigned per_length[kMaxCodeBits + 1] = {};
  for (unsigned symbol = 0; symbol < count; ++symbol) {
    if (lengths[symbol] > kMaxCodeBits)
      return false;
    ++per_length[lengths[symbol]];
  }
  per_length[0] = 0;
  int left = 1;  // codes of the current length not yet taken
  unsigned longest = 0;
  for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
    left = left * 2 - static_cast<int>(per_length[bits]);
    if (left < 0)
      return false;
    if (per_length[bits] != 0)
      longest = bits;
  }
  if (left > 0 && !(may_be_incomplete && longest <= 1))
    return false;
  unsigned next_code[kMaxCodeBits + 1] = {};
  for (unsigned bits = 1, code = 0; bits <= kMaxCodeBits; ++bits) {
    code = (code + per_length[bits - 1]) << 1;
    next_code[bits] = code;
  }
  const unsigned sub_bits = longest > index_bits ? longest - index_bits : 0;
  const unsigned index_mask = (1u << index_bits) - 1;
  table.assign(size_t{1} << index_bits, kInvalidEntry);
  for (unsigned symbol = 0; symbol < count; ++symbol) {
    const unsigned bits = lengths[symbol];
    if (bits == 0)
      continue;
    const unsigned code = Reversed(next_code[bits]++, bits);  // the stream sends it low bit first
    const Meaning m = meaning(symbol);
    if (bits <= index_bits) {
      const uint32_t entry = Entry(m.kind, bits, m.extra_bits, m.base);
      for (unsigned at = code; at <= index_mask; at += 1u << bits)
        table[at] = entry;
      continue;
    }
    const unsigned index = code & index_mask;
    if (KindOf(table[index]) != kSubtable) {
      if (table.size() > 0xffff)
        return false;  // cannot happen with at most 288 symbols; the offset must fit
      table[index] = SubtableEntry(index_bits, sub_bits, static_cast<unsigned>(table.size()));
      table.insert(table.end(), size_t{1} << sub_bits, kInvalidEntry);
    }
    const size_t subtable = Base(table[index]);
    const uint32_t entry = Entry(m.kind, bits - index_bits, m.extra_bits, m.base);
    for (unsigned at = code >> index_bits; at < (1u << sub_bits); at += 1u << (bits - index_bits))
      table[subtable + at] = entry;
  }
  return true;
}

// A lean table's entry for the literal/length codes: the bits taken by the literals whose
// codes follow one another in the index, and by a length code after them with its extra
// bits, if one comes; whether a distance follows; and whether the first code is none of
// these (it is then decoded with the full table).
constexpr uint32_t kLeanDistance = 1u << 5;
constexpr uint32_t kLeanUnusual = 1u << 6;

// Builds from the first level of the literal/length `table` the lean table over the
// same index.
void BuildLeanTable(const std::vector<uint32_t>& table, std::vector<uint32_t>& lean) {
  const unsigned size = 1u << kLengthIndexBits;
  lean.resize(size);
  for (unsigned index = 0; index < size; ++index) {
    unsigned taken = 0;
    uint32_t entry = kLeanUnusual;
    // The entry for the bits after those taken, the ones above the index read as 0, is
    // that code's own when the code fits in the bits the index has left.
    for (;;) {
      const uint32_t next = table[index >> taken];
      if (next & kUnusualMask || CodeBits(next) > kLengthIndexBits - taken)
        break;
      if (KindOf(next) == kLength) {
        entry = (taken + TakenBits(next)) | kLeanDistance;
        break;
      }
      taken += CodeBits(next);
      entry = taken;
    }
    lean[index] = entry;
  }
}

inline uint64_t LoadLittleEndian64(const unsigned char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  return word;
}

// The stream read from any bit on; zeros past its end, which the walk refuses once it
// has taken them.
struct Bits {
  const unsigned char* data;
  size_t size;
  uint64_t limit;  // the stream's length in bits

  // At least 57 bits from `at` on, the next bit lowest.
  uint64_t Peek(uint64_t at) const {
    const size_t byte = static_cast<size_t>(at >> 3);
    uint64_t word = 0;
    if (byte + 8 <= size) {
      word = LoadLittleEndian64(data + byte);
    } else {
      for (size_t i = 0; byte + i < size; ++i)
        word |= uint64_t{data[byte + i]} << (8 * i);
    }
    return word >> (at & 7);
  }
};

// Decodes the symbol whose code starts at `bits` (the stream from `at` on) with `table`;
// moves `at` and `bits` past its code and extra bits, and leaves the extra bits' value in
// `extra`.
inline uint32_t Decode(const uint32_t* table, unsigned index_bits, uint64_t& bits, uint64_t& at,
                       unsigned& extra) {
  uint32_t entry = table[bits & ((1u << index_bits) - 1)];
  if (KindOf(entry) == kSubtable) {
    bits >>= index_bits;
    at += index_bits;
    entry = table[Base(entry) + (bits & ((1u << CodeBits(entry)) - 1))];
  }
  const unsigned code_bits = CodeBits(entry);
  const unsigned extra_bits = TakenBits(entry) - code_bits;
  bits >>= code_bits;
  extra = static_cast<unsigned>(bits & ((1u << extra_bits) - 1));
  bits >>= extra_bits;
  at += code_bits + extra_bits;
  return entry;
}

// A stored block after its header: its length, checked against its complement, and its
// bytes, all within the stream.
bool SkipStored(const Bits& stream, uint64_t& at, uint64_t& produced) {
  at = (at + 7) & ~uint64_t{7};
  const uint64_t lengths = stream.Peek(at);
  const unsigned length = static_cast<unsigned>(lengths & 0xffff);
  if (((lengths >> 16) & 0xffff) != (~length & 0xffff))
    return false;
  at += 32 + uint64_t{length} * 8;
  produced += length;
  return at <= stream.limit;
}

// The largest distance: once the data is this long, no distance reaches too far back.
constexpr uint64_t kWindow = 32768;

// The codes of a compressed block from `at` on while the stream has eight bytes past
// those already taken, with a bit buffer. While the data is shorter than the window,
// every symbol is decoded and every distance checked; then only the bits each symbol
// takes are needed, and the lean loop takes them: one look-up for a run of literals with
// the length code after them, one for the distance.
enum class Walked { kEnded, kFailed, kNearTheEnd };

// A block's tables.
struct Codes {
  const uint32_t* lengths;
  const uint32_t* lean_lengths;
  const uint32_t* distances;
};

Walked SkipCodesFast(const Bits& stream, const Codes& codes, uint64_t& at, uint64_t& produced) {
  const uint32_t* const lengths = codes.lengths;
  const uint32_t* const distances = codes.distances;
  const uint32_t* const lean_lengths = codes.lean_lengths;
  const unsigned char* next = stream.data + (at >> 3);
  const unsigned char* const end = stream.data + stream.size;
  if (end - next < 16)
    return Walked::kNearTheEnd;
  uint64_t buffer = 0;
  unsigned held = 0;  // bits of `buffer` not yet used; those above them are the next ones or 0
  constexpr uint64_t kLengthMask = (1u << kLengthIndexBits) - 1;
  constexpr uint64_t kDistanceMask = (1u << kDistanceIndexBits) - 1;
  // Every pass takes at most 48 bits (a length code with its extra bits, then a distance
  // code with its), and starts with at least 56. The buffer is topped up on every pass,
  // whatever it holds: a branch on how much it holds would often be mispredicted.
  const auto refill = [&]() {
    if (end - next < 8)
      return false;
    buffer |= LoadLittleEndian64(next) << held;
    next += (63 - held) >> 3;
    held |= 56;
    return true;
  };
  const auto take = [&](unsigned bits) {
    buffer >>= bits;
    held -= bits;
  };
  refill();  // sure to succeed with the 16 bytes left
  take(static_cast<unsigned>(at & 7));
  Walked walked = Walked::kNearTheEnd;
  while (produced < kWindow) {
    if (!refill())
      goto stop;
    uint32_t entry = lengths[buffer & kLengthMask];
    if (KindOf(entry) == kValue) {
      take(TakenBits(entry));
      ++produced;
      continue;
    }
    uint64_t bits = buffer;
    uint64_t taken = 0;
    unsigned extra = 0;
    entry = Decode(lengths, kLengthIndexBits, bits, taken, extra);
    const Kind kind = KindOf(entry);
    if (kind == kLength) {
      const unsigned length = Base(entry) + extra;
      entry = Decode(distances, kDistanceIndexBits, bits, taken, extra);
      if (KindOf(entry) != kValue || Base(entry) + extra > produced)
        return Walked::kFailed;
      produced += length;
    } else if (kind == kValue) {
      ++produced;  // a literal with a long code
    } else if (kind == kEndOfBlock) {
      walked = Walked::kEnded;
    } else {
      return Walked::kFailed;
    }
    take(static_cast<unsigned>(taken));
    if (walked == Walked::kEnded)
      goto stop;
  }
  for (;;) {
    if (!refill())
      break;
    const uint32_t lean = lean_lengths[buffer & kLengthMask];
    if ((lean & kLeanUnusual) == 0) {
      take(lean & 31);
      // The distance is looked up after a literal too, and then not taken: a branch on
      // which of the two came would often be mispredicted.
      const uint32_t distance = distances[buffer & kDistanceMask];
      const uint32_t needed = 0 - ((lean >> 5) & 1);
      if ((distance & kUnusualMask & needed) == 0) {
        take(TakenBits(distance) & needed);
        continue;
      }
    } else {
      // A long code, the end of the block or no code: one symbol, as the checked loop
      // decodes it.
      uint64_t bits = buffer;
      uint64_t taken = 0;
      unsigned extra = 0;
      const Kind kind = KindOf(Decode(lengths, kLengthIndexBits, bits, taken, extra));
      if (kind != kValue && kind != kLength && kind != kEndOfBlock)
        return Walked::kFailed;
      take(static_cast<unsigned>(taken));
      if (kind == kEndOfBlock) {
        walked = Walked::kEnded;
        break;
      }
      if (kind == kValue)
        continue;
    }
    uint32_t distance = distances[buffer & kDistanceMask];
    if ((distance & kUnusualMask) != 0) {
      if (KindOf(distance) != kSubtable)
        return Walked::kFailed;
      take(TakenBits(distance));
      distance = distances[Base(distance) + (buffer & ((1u << CodeBits(distance)) - 1))];
      if ((distance & kUnusualMask) != 0)
        return Walked::kFailed;
    }
    take(TakenBits(distance));
  }
stop:
  at = static_cast<uint64_t>(next - stream.data) * 8 - held;
  return walked;
}

// A compressed block's codes up to and past its end-of-block code; every distance within
// the data before it.
bool SkipCodes(const Bits& stream, const Codes& codes, uint64_t& at, uint64_t& produced) {
  const Walked walked = SkipCodesFast(stream, codes, at, produced);
  const uint32_t* const lengths = codes.lengths;
  const uint32_t* const distances = codes.distances;
  if (walked != Walked::kNearTheEnd)
    return walked == Walked::kEnded && at <= stream.limit;
  for (;;) {
    if (at > stream.limit)
      return false;
    uint64_t bits = stream.Peek(at);
    unsigned extra = 0;
    uint32_t entry = Decode(lengths, kLengthIndexBits, bits, at, extra);
    const Kind kind = KindOf(entry);
    if (kind == kValue) {
      ++produced;
      continue;
    }
    if (kind == kEndOfBlock)
      return at <= stream.limit;
    if (kind != kLength)
      return false;
    const unsigned length = Base(entry) + extra;
    // A length code with its extra bits takes at most 20 bits, a distance code 28: both
    // come from the one look at the stream.
    entry = Decode(distances, kDistanceIndexBits, bits, at, extra);
    if (KindOf(entry) != kValue || Base(entry) + extra > produced)
      return false;
    produced += length;
  }
}

// A dynamic block's header after its first three bits: the code-length code, then the
// literal/length and distance codes' lengths with it, into their tables.
bool ReadCodes(const Bits& stream, DeflateWalkTables& tables, uint64_t& at) {
  uint64_t bits = stream.Peek(at);
  const unsigned length_count = static_cast<unsigned>(bits & 31) + 257;
  const unsigned distance_count = static_cast<unsigned>((bits >> 5) & 31) + 1;
  const unsigned code_length_count = static_cast<unsigned>((bits >> 10) & 15) + 4;
  at += 14;
  if (length_count > kMaxLengthSymbols || distance_count > kMaxDistanceSymbols)
    return false;
  unsigned char code_length_lengths[19] = {};
  bits = stream.Peek(at);  // 19 lengths of 3 bits: 57 bits at most
  for (unsigned i = 0; i < code_length_count; ++i)
    code_length_lengths[kCodeLengthOrder[i]] = static_cast<unsigned char>((bits >> (3 * i)) & 7);
  at += 3 * code_length_count;
  if (!BuildTable(code_length_lengths, 19, CodeLengthMeaning, kCodeLengthIndexBits, false,
                  tables.code_lengths))
    return false;
  unsigned char lengths[kMaxLengthSymbols + kMaxDistanceSymbols];
  const unsigned total = length_count + distance_count;
  for (unsigned filled = 0; filled < total;) {
    if (at > stream.limit)
      return false;
    bits = stream.Peek(at);
    unsigned extra = 0;
    const uint32_t entry =
        Decode(tables.code_lengths.data(), kCodeLengthIndexBits, bits, at, extra);
    if (KindOf(entry) != kValue)
      return false;
    const unsigned symbol = Base(entry);
    if (symbol < 16) {
      lengths[filled++] = static_cast<unsigned char>(symbol);
      continue;
    }
    if (symbol == 16 && filled == 0)
      return false;  // nothing to repeat
    const unsigned char value = symbol == 16 ? lengths[filled - 1] : 0;
    const unsigned repeat = (symbol == 18 ? 11 : 3) + extra;
    if (repeat > total - filled)
      return false;
    std::fill_n(lengths + filled, repeat, value);
    filled += repeat;
  }
  if (lengths[256] == 0)
    return false;  // no end-of-block code
  if (!BuildTable(lengths, length_count, LengthMeaning, kLengthIndexBits, true, tables.lengths))
    return false;
  BuildLeanTable(tables.lengths, tables.lean_lengths);
  return BuildTable(lengths + length_count, distance_count, DistanceMeaning, kDistanceIndexBits,
                    true, tables.distances);
}

bool BuildFixedTables(DeflateWalkTables& tables) {
  unsigned char lengths[288 + 32];
  std::fill_n(lengths, 144, 8);
  std::fill_n(lengths + 144, 112, 9);
  std::fill_n(lengths + 256, 24, 7);
  std::fill_n(lengths + 280, 8, 8);
  std::fill_n(lengths + 288, 32, 5);
  if (!BuildTable(lengths, 288, LengthMeaning, kLengthIndexBits, false, tables.fixed_lengths))
    return false;
  BuildLeanTable(tables.fixed_lengths, tables.fixed_lean_lengths);
  return BuildTable(lengths + 288, 32, DistanceMeaning, kDistanceIndexBits, false,
                    tables.fixed_distances);
}

}  // namespace

bool WalkToFinalBlock(DeflateWalkTables& tables, const unsigned char* stream, size_t size,
                      FinalBlock& found) {
  const Bits bits{stream, size, uint64_t{size} * 8};
  uint64_t at = 0;
  uint64_t produced = 0;  // the data so far, for the distances' check
  for (;;) {
    const uint64_t header = at;
    const uint64_t first = bits.Peek(at);
    const bool final = (first & 1) != 0;
    const unsigned type = static_cast<unsigned>((first >> 1) & 3);
    at += 3;
    bool sound = false;
    if (type == 0) {
      sound = SkipStored(bits, at, produced);
    } else if (type == 1) {
      if (tables.fixed_lengths.empty() && !BuildFixedTables(tables))
        return false;
      sound = SkipCodes(bits,
                        {tables.fixed_lengths.data(), tables.fixed_lean_lengths.data(),
                         tables.fixed_distances.data()},
                        at, produced);
    } else if (type == 2) {
      sound =
          ReadCodes(bits, tables, at) &&
          SkipCodes(bits,
                    {tables.lengths.data(), tables.lean_lengths.data(), tables.distances.data()},
                    at, produced);
    }
    if (!sound || at > bits.limit)
      return false;
    if (final) {
      found = {header, at};
      return (at + 7) / 8 == size;
    }
  }
}

// zlib's inflate stops at every block boundary when asked, and then tells how many bits
// of its last byte it has not used.
bool InflateToFinalBlock(z_stream& inflater, const unsigned char* stream, size_t size,
                         std::vector<unsigned char>& scratch, FinalBlock& found) {
  if (inflateReset(&inflater) != Z_OK)
    return false;
  scratch.resize(std::max<size_t>(scratch.size(), size_t{1} << 16));
  inflater.next_in = const_cast<unsigned char*>(stream);
  inflater.avail_in = static_cast<uInt>(size);
  uint64_t block_start = 0;
  for (;;) {
    inflater.next_out = scratch.data();
    inflater.avail_out = static_cast<uInt>(scratch.size());
    int result = inflate(&inflater, Z_BLOCK);
    if (result != Z_OK && result != Z_STREAM_END)
      return false;  // also a stream cut short: no progress is possible
    constexpr int kAtBlockBoundary = 128;
    constexpr int kInFinalBlock = 64;
    constexpr int kUnusedBitsMask = 63;
    if ((inflater.data_type & kAtBlockBoundary) != 0) {
      uint64_t at = uint64_t{inflater.total_in} * 8 -
                    static_cast<uint64_t>(inflater.data_type & kUnusedBitsMask);
      if ((inflater.data_type & kInFinalBlock) != 0) {
        found = {block_start, at};
        return (at + 7) / 8 == size;
      }
      block_start = at;
    }
  }
}

}  // namespace exarc
