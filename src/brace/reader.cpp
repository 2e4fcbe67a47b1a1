// The brace text reader: cuts the text at braces into a tree, with an explicit stack of
// open lists in place of one call per list.
#include "brace/reader.h"

#include <bit>
#include <climits>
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

// One comma goes from the start, then one from the end of what is left.
std::string_view StripOneComma(std::string_view token) {
  if (!token.empty() && token.front() == ',')
    token.remove_prefix(1);
  if (!token.empty() && token.back() == ',')
    token.remove_suffix(1);
  return token;
}

// A list being read, and the group item whose children it is (null for the top list).
struct OpenList {
  BraceList* list;
  BraceItem* group;
};

// The state of one read, taking the bytes that stop the scan one by one, in order.
//
// The text mode drops every LF with one CR directly before it, and line breaks neither
// separate tokens nor belong to them: reading the bytes joined gives the same tree as
// reading line by line. So a token's line breaks are taken out in place, its bytes moved
// down over them; a lone CR stays as data.
//
// Invariant between two stops: open holds the lists from the top list to the innermost
// one being read (open.size() == depth + 1), each with its cursor on its last link. The
// token being cut starts at token; its bytes without line breaks so far are
// [token, written), and the bytes from segment up to the next stop are still to be moved
// down to written.
struct TreeReader {
  BraceTree& tree;
  std::vector<OpenList> open;
  long long depth = 0;  // the depth counter of the list being read; the top list's is 0
  std::string_view capturedHeader;
  char* token;
  char* written;
  char* segment;

  explicit TreeReader(BraceTree& t)
      : tree(t), open{{t.top, nullptr}}, token(t.source.data()), written(token), segment(token) {}

  // Moves the bytes from segment up to until down to written.
  void Keep(char* until) {
    const std::size_t length = until - segment;
    if (written != segment && length > 0)
      std::memmove(written, segment, length);
    written += length;
  }

  // False once the read is over: at 0x1A, or at a "}" with no list open.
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
    std::string_view text(token, written - token);
    token = written = segment = stop + 1;

    BraceList& list = *open.back().list;
    const bool kept = !text.empty() && text != ",";
    if (kept)
      text = StripOneComma(text);

    if (*stop == '{') {
      if (kept) {
        if (depth == 2) {
          capturedHeader = text;
        } else {
          AppendText(tree, list, text);
        }
      }
      // The group is linked before its list is read rather than after: nothing else
      // enters the outer list in between, so the tree is the same.
      BraceItem* group = AppendGroup(tree, list);
      open.push_back({group->children, group});
      ++depth;
      return true;
    }

    if (kept) {
      if (depth == 2 && list.head == nullptr) {
        capturedHeader = text;
      } else {
        AppendText(tree, list, text);
      }
    }
    --depth;
    BraceItem* group = open.back().group;
    open.pop_back();
    if (open.empty())
      return false;  // a "}" with no list open ends the read
    if (depth == 1)
      group->header = capturedHeader;
    return true;
  }

  // The text after the last brace is dropped. Input that ended inside open lists closes
  // each where it stands, the counter unchanged, so a group takes the header only when
  // the input ended inside the root list.
  void Finish() {
    if (depth == 1) {
      for (const OpenList& o : open) {
        if (o.group != nullptr)
          o.group->header = capturedHeader;
      }
    }
    tree.depth = depth > INT_MAX ? INT_MAX : static_cast<int>(depth);
  }
};

}  // namespace

BraceTree ParseBraceText(std::string bytes) {
  BraceTree tree;
  tree.source = std::move(bytes);
  // Texts are slices of source; a heap buffer keeps them valid when the tree moves.
  if (tree.source.capacity() < 32)
    tree.source.reserve(32);
  tree.top = NewList(tree);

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
  return tree;
}
