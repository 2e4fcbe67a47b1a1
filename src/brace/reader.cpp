// The brace text reader: cuts the text at braces into a tree, with an explicit stack of
// open lists in place of one call per list.
#include "brace/reader.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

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
// Invariant between two stops: open holds the groups from the top group to the one
// whose list is being read (open.size() == depth + 1), and every node after the last of
// them belongs to that list. The token being cut starts at token; its bytes without
// line breaks so far are [token, written), and the bytes from segment up to the next
// stop are still to be moved down to written.
struct TreeReader {
  BraceTree& tree;
  std::vector<BraceItem> open{kTopGroup};
  long long depth = 0;  // the depth counter of the list being read; the top list's is 0
  TextSpan capturedHeader;
  bool captured = false;             // whether a header has been captured yet
  std::uint32_t capturedNumber = 0;  // its number in tree.headers once a group took it
  // The limits of the tree, and those of the nodes' bits.
  const std::uint64_t itemLimit = std::min(tree.limits.items, kMaxBraceItems);
  const std::uint64_t textLimit = std::min(tree.limits.textBytes, kMaxBraceTextBytes);
  char* const start;
  char* token;
  char* written;
  char* segment;

  explicit TreeReader(BraceTree& t)
      : tree(t), start(t.source.data()), token(start), written(start), segment(start) {}

  // Moves the bytes from segment up to until down to written.
  void Keep(char* until) {
    const std::size_t length = until - segment;
    if (written != segment && length > 0)
      std::memmove(written, segment, length);
    written += length;
  }

  bool Full() {
    if (tree.nodes.size() < itemLimit)
      return false;
    tree.tooLarge = true;
    return true;
  }

  // False when the text is too long for a node: the read is over.
  bool AddText(const char* text, std::size_t length) {
    if (length > textLimit || Full()) {
      tree.tooLarge = true;
      return false;
    }
    tree.nodes.push_back(
        {static_cast<std::uint32_t>(text - start), static_cast<std::uint32_t>(length)});
    return true;
  }

  // False when the header is too long for the tree: the read is over.
  bool Capture(const char* text, std::size_t length) {
    if (length > textLimit) {
      tree.tooLarge = true;
      return false;
    }
    capturedHeader = {static_cast<std::uint32_t>(text - start), static_cast<std::uint32_t>(length)};
    captured = true;
    capturedNumber = 0;
    return true;
  }

  // A group of the root list takes the header captured last.
  void GiveHeader(BraceItem group) {
    if (!captured)
      return;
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
        if (!(depth == 2 ? Capture(text, length) : AddText(text, length)))
          return false;
      }
      if (Full())
        return false;
      // The group's node goes in before its list is read, as file order has it.
      open.push_back(static_cast<BraceItem>(tree.nodes.size()));
      tree.nodes.push_back({0, kGroupBit});
      ++depth;
      return true;
    }

    if (kept) {
      // At depth 2 a token before "}" is the header while the list is still empty.
      const bool header = depth == 2 && tree.nodes.size() == open.back() + std::size_t{1};
      if (!(header ? Capture(text, length) : AddText(text, length)))
        return false;
    }
    --depth;
    const BraceItem group = open.back();
    open.pop_back();
    tree.nodes[group].value = static_cast<std::uint32_t>(tree.nodes.size());
    if (open.empty())
      return false;  // a "}" with no list open ends the read
    if (depth == 1)
      GiveHeader(group);
    return true;
  }

  // The text after the last brace is dropped. Input that ended inside open lists closes
  // each where it stands, the counter unchanged, so a group takes the header only when
  // the input ended inside the root list.
  void Finish() {
    const auto end = static_cast<std::uint32_t>(tree.nodes.size());
    for (BraceItem group : open) {
      tree.nodes[group].value = end;
      if (depth == 1 && group != kTopGroup)
        GiveHeader(group);
    }
    tree.depth = depth > INT_MAX ? INT_MAX : static_cast<int>(depth);
  }
};

}  // namespace

BraceTree ParseBraceText(std::string bytes, const BraceLimits& limits) {
  BraceTree tree;
  tree.limits = limits;
  tree.source = std::move(bytes);
  tree.nodes.push_back({0, kGroupBit});
  tree.depth = 0;
  if (tree.source.size() > limits.bytes) {
    tree.tooLarge = true;
    tree.nodes[kTopGroup].value = 1;
    return tree;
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
  reader.Finish();
  assert(TreeIsSound(tree));
  return tree;
}
