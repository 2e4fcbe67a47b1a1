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

// The text mode of the program, applied to the whole input at once: the input ends at
// the first 0x1A, and every LF goes, with one CR directly before it. A lone CR stays.
// Line breaks never separate two tokens nor belong to one, so reading the joined bytes
// gives the same tree as reading line by line.
void DropLineBreaks(std::string& bytes) {
  if (const void* eof = std::memchr(bytes.data(), 0x1A, bytes.size())) {
    bytes.resize(static_cast<const char*>(eof) - bytes.data());
  }
  char* data = bytes.data();
  const std::size_t size = bytes.size();
  const void* firstBreak = std::memchr(data, '\n', size);
  if (firstBreak == nullptr)
    return;
  std::size_t read = static_cast<const char*>(firstBreak) - data;
  std::size_t written = read > 0 && data[read - 1] == '\r' ? read - 1 : read;
  // Loop invariant: data[0, written) holds the kept bytes of data[0, read), and
  // data[read] is a LF (its CR, if any, already left out).
  while (read < size) {
    ++read;
    const void* nextBreak = std::memchr(data + read, '\n', size - read);
    const std::size_t end = nextBreak ? static_cast<const char*>(nextBreak) - data : size;
    std::size_t length = end - read;
    if (nextBreak != nullptr && length > 0 && data[end - 1] == '\r')
      --length;
    std::memmove(data + written, data + read, length);
    written += length;
    read = end;
  }
  bytes.resize(written);
}

// The first "{" or "}" in [from, end), or end.
const char* FindBrace(const char* from, const char* end) {
#ifdef EXFILTER_BRACE_SSE2
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  while (end - from >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, open), _mm_cmpeq_epi8(chunk, close)));
    if (mask != 0)
      return from + __builtin_ctz(static_cast<unsigned>(mask));
    from += 16;
  }
#endif
  while (from != end && *from != '{' && *from != '}')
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
  DropLineBreaks(tree.source);

  tree.top = NewList(tree);
  std::vector<OpenList> open{{tree.top, nullptr}};
  // The depth counter of the list being read: the top list reads at 0.
  long long depth = 0;
  std::string_view capturedHeader;
  const char* pending = tree.source.data();
  const char* const end = pending + tree.source.size();

  // Loop invariant: open holds the lists from the top list to the innermost one being
  // read (open.size() == depth + 1), each with its cursor on its last link; pending is
  // the first byte after the last brace handled.
  for (;;) {
    const char* brace = FindBrace(pending, end);
    if (brace == end)
      break;  // end of input; the text after the last brace is dropped
    std::string_view token(pending, brace - pending);
    pending = brace + 1;
    BraceList& list = *open.back().list;
    const bool kept = !token.empty() && token != ",";
    if (kept)
      token = StripOneComma(token);

    if (*brace == '{') {
      if (kept) {
        if (depth == 2) {
          capturedHeader = token;
        } else {
          AppendItem(tree, list, BraceItem{token, {}, nullptr});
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
        capturedHeader = token;
      } else {
        AppendItem(tree, list, BraceItem{token, {}, nullptr});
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
