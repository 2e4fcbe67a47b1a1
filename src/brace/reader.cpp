// The brace text reader: cuts the text at braces into a tree, with an explicit stack of
// open lists in place of one call per list.
#include "brace/reader.h"

#include <climits>
#include <cstring>
#include <vector>

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#define EXFILTER_BRACE_SSE2 1
#endif

namespace {

constexpr char kEndOfInput = 0x1A;

// The bytes that stop the scan: the braces, LF (a line break to drop) and 0x1A.
bool StopsTheScan(char byte) {
  return byte == '{' || byte == '}' || byte == '\n' || byte == kEndOfInput;
}

// The first byte that stops the scan in [from, end), or end.
char* FindStop(char* from, char* end) {
#ifdef EXFILTER_BRACE_SSE2
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i endOfInput = _mm_set1_epi8(kEndOfInput);
  while (end - from >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i braces = _mm_or_si128(_mm_cmpeq_epi8(chunk, open), _mm_cmpeq_epi8(chunk, close));
    const __m128i others =
        _mm_or_si128(_mm_cmpeq_epi8(chunk, lineFeed), _mm_cmpeq_epi8(chunk, endOfInput));
    const int mask = _mm_movemask_epi8(_mm_or_si128(braces, others));
    if (mask != 0)
      return from + __builtin_ctz(static_cast<unsigned>(mask));
    from += 16;
  }
#endif
  while (from != end && !StopsTheScan(*from))
    ++from;
  return from;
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

}  // namespace

BraceTree ParseBraceText(std::string bytes) {
  BraceTree tree;
  tree.source = std::move(bytes);
  // Texts are slices of source; a heap buffer keeps them valid when the tree moves.
  if (tree.source.capacity() < 32)
    tree.source.reserve(32);

  tree.top = NewList(tree);
  std::vector<OpenList> open{{tree.top, nullptr}};
  // The depth counter of the list being read: the top list reads at 0.
  long long depth = 0;
  std::string_view capturedHeader;
  char* const end = tree.source.data() + tree.source.size();

  // The text mode drops every LF with one CR directly before it, and line breaks
  // neither separate tokens nor belong to them: reading the bytes joined gives the same
  // tree as reading line by line. So a token's line breaks are taken out in place, its
  // bytes moved down over them; a lone CR stays as data.
  //
  // Loop invariant: open holds the lists from the top list to the innermost one being
  // read (open.size() == depth + 1), each with its cursor on its last link. The token
  // being cut starts at token; its bytes without line breaks so far are
  // [token, written), and [segment, scan) are bytes still to be moved down to written.
  char* token = tree.source.data();
  char* written = token;
  char* segment = token;
  for (char* scan = token;;) {
    char* stop = FindStop(scan, end);
    if (stop == end || *stop == kEndOfInput)
      break;  // end of input; the text after the last brace is dropped
    if (*stop == '\n') {
      char* lineEnd = stop;  // the CR of a CR LF goes with the LF
      if (lineEnd > segment && lineEnd[-1] == '\r')
        --lineEnd;
      if (written != segment)
        std::memmove(written, segment, lineEnd - segment);
      written += lineEnd - segment;
      segment = scan = stop + 1;
      continue;
    }
    if (written != segment)
      std::memmove(written, segment, stop - segment);
    written += stop - segment;
    std::string_view text(token, written - token);
    token = written = segment = scan = stop + 1;

    BraceList& list = *open.back().list;
    const bool kept = !text.empty() && text != ",";
    if (kept)
      text = StripOneComma(text);

    if (*stop == '{') {
      if (kept) {
        if (depth == 2) {
          capturedHeader = text;
        } else {
          AppendItem(tree, list, BraceItem{text, {}, nullptr});
        }
      }
      // The group is linked before its list is read rather than after: nothing else
      // enters the outer list in between, so the tree is the same.
      BraceList* children = NewList(tree);
      BraceItem* group = AppendItem(tree, list, BraceItem{{}, {}, children});
      open.push_back({children, group});
      ++depth;
      continue;
    }

    if (kept) {
      if (depth == 2 && list.head == nullptr) {
        capturedHeader = text;
      } else {
        AppendItem(tree, list, BraceItem{text, {}, nullptr});
      }
    }
    --depth;
    BraceItem* group = open.back().group;
    open.pop_back();
    if (open.empty())
      break;  // a "}" with no list open ends the read
    if (depth == 1)
      group->header = capturedHeader;
  }

  // Input ended inside open lists: each is closed where it stands, the counter unchanged,
  // so a group takes the header only when the input ended inside the root list.
  if (depth == 1) {
    for (const OpenList& o : open) {
      if (o.group != nullptr)
        o.group->header = capturedHeader;
    }
  }
  tree.depth = depth > INT_MAX ? INT_MAX : static_cast<int>(depth);
  return tree;
}
