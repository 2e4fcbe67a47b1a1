// The brace text reader: cuts the text at braces into a tree, with an explicit stack of
// open lists in place of one call per list.
#include "brace/reader.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "brace/builder.h"

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#define EXFILTER_BRACE_SSE2 1
#endif

namespace {

constexpr char kEndOfInput = 0x1A;

// The input is scanned in blocks: one bit for every byte of a block that stops the
// scan, the braces, LF (a line break to drop) and 0x1A.
constexpr std::size_t kBlock = 16;

bool StopsTheScan(char byte) {
  return byte == '{' || byte == '}' || byte == '\n' || byte == kEndOfInput;
}

// left is the number of input bytes from block on: a block may be cut short by the end.
unsigned StopMask(const char* block, std::size_t left) {
#ifdef EXFILTER_BRACE_SSE2
  if (left >= kBlock) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i braces = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('{')),
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('}')));
    const __m128i others = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kEndOfInput)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(braces, others)));
  }
#endif
  unsigned mask = 0;
  for (std::size_t i = 0; i < kBlock && i < left; ++i) {
    if (StopsTheScan(block[i]))
      mask |= 1u << i;
  }
  return mask;
}

// The state of one read, taking the bytes that stop the scan one by one, in order.
//
// The text mode drops every LF with one CR directly before it, and line breaks neither
// separate tokens nor belong to them: reading the bytes joined gives the same tree as
// reading line by line. So a token's line breaks are taken out in place, its bytes moved
// down over them; a lone CR stays as data.
//
// Invariant between two stops: the builder's open groups run from the top group to the
// one whose list is being read (open.size() == depth + 1), and every node after the
// last of them belongs to that list. The token being cut starts at token; its bytes
// without line breaks so far are [token, written), and the bytes from segment up to the
// next stop are still to be moved down to written.
struct TreeReader {
  BraceBuilder builder;
  // The depth counter of the list being read, the top list's 0. Kept beside the open
  // groups, as reading their number costs more at every token.
  long long depth = 0;
  TextSpan capturedHeader;
  bool captured = false;             // whether a header has been captured yet
  std::uint32_t capturedNumber = 0;  // its number in tree.headers once a group took it
  char* const start;
  char* token;
  char* written;
  char* segment;

  explicit TreeReader(BraceTree& tree)
      : builder(StartTree(tree)),
        start(tree.source.data()),
        token(start),
        written(start),
        segment(start) {}

  // Moves the bytes from segment up to until down to written.
  void Keep(char* until) {
    const std::size_t length = until - segment;
    if (written != segment && length > 0)
      std::memmove(written, segment, length);
    written += length;
  }

  TextSpan SpanOf(const char* text, std::size_t length) const {
    return {static_cast<std::uint32_t>(text - start), static_cast<std::uint32_t>(length)};
  }

  // False when the header is too long for the tree: the read is over.
  bool Capture(const char* text, std::size_t length) {
    if (length > builder.textLimit) {
      builder.tree.tooLarge = true;
      return false;
    }
    capturedHeader = SpanOf(text, length);
    captured = true;
    capturedNumber = 0;
    return true;
  }

  // A group of the root list takes the header captured last.
  void GiveHeader(BraceItem group) {
    if (!captured)
      return;
    BraceTree& tree = builder.tree;
    if (capturedNumber == 0) {
      tree.headers.push_back(capturedHeader);
      capturedNumber = static_cast<std::uint32_t>(tree.headers.size());
    }
    SetHeaderNumber(tree, group, capturedNumber);
  }

  // False once the read is over: at 0x1A, at a "}" with no list open, or at a limit.
  bool Take(char* stop) {
    if (*stop == '\n') {
      // The CR of a CR LF goes with the LF.
      Keep(stop > segment && stop[-1] == '\r' ? stop - 1 : stop);
      segment = stop + 1;
      return true;
    }
    if (*stop == kEndOfInput)
      return false;
    Keep(stop);
    const char* text = token;
    std::size_t length = written - token;
    token = written = segment = stop + 1;

    // A token that is empty or one comma is dropped; any other loses one comma at its
    // start and then one at its end.
    const bool kept = length > 1 || (length == 1 && *text != ',');
    if (kept) {
      if (*text == ',') {
        ++text;
        --length;
      }
      if (length > 0 && text[length - 1] == ',')
        --length;
    }

    if (*stop == '{') {
      if (kept) {
        if (!(depth == 2 ? Capture(text, length) : AddTextAt(builder, SpanOf(text, length))))
          return false;
      }
      // The group's node goes in before its list is read, as file order has it.
      if (OpenGroup(builder) == kNoItem)
        return false;
      ++depth;
      return true;
    }

    if (kept) {
      // At depth 2 a token before "}" is the header while the list is still empty.
      const bool header =
          depth == 2 && builder.tree.nodes.size() == builder.open.back() + std::size_t{1};
      if (!(header ? Capture(text, length) : AddTextAt(builder, SpanOf(text, length))))
        return false;
    }
    const BraceItem group = CloseGroup(builder);
    --depth;
    if (builder.open.empty())
      return false;  // a "}" with no list open ends the read
    if (depth == 1)
      GiveHeader(group);  // a group of the root list
    return true;
  }

  // The text after the last brace is dropped. Input that ended inside open lists closes
  // each where it stands, so a group takes the header only when the input ended inside
  // the root list. Gives the depth counter where the read ended.
  int Finish() {
    if (depth == 1)
      GiveHeader(builder.open.back());
    FinishTree(builder);
    return static_cast<int>(depth);
  }
};

}  // namespace

BraceRead ParseBraceText(std::string bytes, const BraceLimits& limits) {
  BraceRead read;
  BraceTree& tree = read.tree;
  tree.limits = limits;
  tree.source = std::move(bytes);
  if (tree.source.size() > limits.bytes) {
    tree.tooLarge = true;
    BraceBuilder builder = StartTree(tree);
    FinishTree(builder);
    return read;
  }

  TreeReader reader(tree);
  // Offsets, not pointers, step through the blocks: a pointer past the end of the input
  // would be undefined even unused.
  char* const start = tree.source.data();
  const std::size_t size = tree.source.size();
  bool reading = true;
  for (std::size_t offset = 0; reading && offset < size; offset += kBlock) {
    char* const block = start + offset;
    for (unsigned mask = StopMask(block, size - offset); reading && mask != 0; mask &= mask - 1)
      reading = reader.Take(block + std::countr_zero(mask));
  }
  read.depth = reader.Finish();
  assert(TreeIsSound(tree));
  return read;
}
