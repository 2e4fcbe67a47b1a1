// The brace reader on any bytes at all, and the writer on every tree the reader builds.
//
// Properties: the reader's lists are sound with every cursor on its last link; the
// writer closes every brace it opens, ends every line in CR LF and leaves every cursor
// null; and its output reads back as one complete brace text. For a complete brace
// text (the only kind the pipeline writes) whose texts can all be written back as they
// stand (the format has no escapes: see Representable), the tree read back is the tree
// written, and writing it again gives the same bytes. An input that ends inside open
// lists leaves groups without the header that the reader carries from group to group,
// which no written text can express.
//
// The writer hands its output on in chunks of 1 MiB and rewrites the last bytes it
// holds when a list closes. So the tree of one input in four is also written with a
// long text in front of its first text item, which puts the chunk boundary at a place
// in the output that the input chooses: the output must be the padding and the
// unpadded output, whatever falls on the boundary, and a sink that refuses the first
// chunk must end the write with false.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "brace/reader.h"
#include "brace/tree_dump.h"
#include "brace/writer.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/targets.h"

namespace {

// A text that the reader gives back unchanged from the writer's line "TEXT,": not
// empty, and no comma at either end for the reader to strip.
bool TextReadsBack(std::string_view text) {
  return !text.empty() && text.front() != ',' && text.back() != ',';
}

// Every text of the tree reads back, and so does every header: the reader gives a
// group of the root list the last header text it met, so an empty header after a
// non-empty one (which only a header text of commas gives) comes back as that one.
bool Representable(const BraceList& root) {
  bool headerSeen = false;
  for (const BraceLink* link = root.head; link != nullptr; link = link->next) {
    if (link->item.children == nullptr)
      continue;
    if (headerSeen && link->item.header.empty())
      return false;
    headerSeen = headerSeen || !link->item.header.empty();
  }
  std::vector<const BraceList*> lists{&root};
  while (!lists.empty()) {
    const BraceList* list = lists.back();
    lists.pop_back();
    for (const BraceLink* link = list->head; link != nullptr; link = link->next) {
      const BraceItem& item = link->item;
      if (item.children == nullptr ? !TextReadsBack(item.text)
                                   : !item.header.empty() && !TextReadsBack(item.header))
        return false;
      if (item.children != nullptr)
        lists.push_back(item.children);
    }
  }
  return true;
}

bool CursorsAreNull(const BraceList& root) {
  std::vector<const BraceList*> lists{&root};
  while (!lists.empty()) {
    const BraceList* list = lists.back();
    lists.pop_back();
    if (list->cursor != nullptr)
      return false;
    for (const BraceLink* link = list->head; link != nullptr; link = link->next) {
      if (link->item.children != nullptr)
        lists.push_back(link->item.children);
    }
  }
  return true;
}

bool BalancedWithCrLf(std::string_view written) {
  long long depth = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char byte = written[i];
    depth += byte == '{' ? 1 : byte == '}' ? -1 : 0;
    if (depth < 0 || (byte == '\n' && (i == 0 || written[i - 1] != '\r')))
      return false;
  }
  return depth == 0 && written.size() >= 2 && written.substr(written.size() - 2) == "\r\n";
}

// The size of the writer's chunks.
constexpr std::size_t kWriterChunk = std::size_t{1} << 20;

// Whether the output, as it arrives in chunks, is "{", the padding, then the unpadded
// output after its "{".
struct PaddedOutput {
  std::string_view padding;
  std::string_view written;
  std::size_t at = 0;  // output bytes so far
  bool same = true;

  bool Take(std::string_view bytes) {
    while (!bytes.empty() && same) {
      std::string_view expected = at == 0                ? written.substr(0, 1)
                                  : at <= padding.size() ? padding.substr(at - 1)
                                  : at - padding.size() < written.size()
                                      ? written.substr(at - padding.size())
                                      : std::string_view{};
      const std::size_t n = std::min(bytes.size(), expected.size());
      same = n > 0 && bytes.substr(0, n) == expected.substr(0, n);
      at += n;
      bytes.remove_prefix(n);
    }
    return true;
  }

  bool Complete() const { return same && at == padding.size() + written.size(); }
};

// One input in four: choice picks the offset of the boundary.
void CheckChunkBoundary(BraceList& root, std::string_view written, std::size_t choice) {
  BraceItem& first = root.head->item;
  if (choice % 4 != 0 || first.children != nullptr)
    return;
  // The first drain sends all but the tail of a full buffer: the output's first
  // kWriterChunk bytes. Padding of this length puts that boundary at this offset in
  // the unpadded output (which starts with "{" TEXT).
  const std::size_t offset = choice / 4 % written.size();
  const std::size_t length = kWriterChunk - offset;
  static std::string padded;  // kept, so that each input does not allocate it anew
  padded.assign(length, 'p');
  padded.append(first.text);
  const std::string_view original = first.text;
  first.text = padded;

  PaddedOutput output{std::string_view(padded).substr(0, length), written};
  const bool complete =
      WriteBraceTree(root, [&output](std::string_view bytes) { return output.Take(bytes); });
  FUZZ_CHECK(complete && output.Complete());

  int calls = 0;
  const bool refused = !WriteBraceTree(root, [&calls](std::string_view) { return ++calls > 1; });
  FUZZ_CHECK(refused && calls == 1);
  first.text = original;
}

// The list the writer takes: that of the last item of the top list, when it is a group.
BraceList* RootList(BraceTree& tree) {
  BraceItem* item = CurrentItem(*tree.top);
  return item != nullptr ? item->children : nullptr;
}

}  // namespace

int FuzzBraceText(const std::uint8_t* data, std::size_t size) {
  BraceTree tree = ParseBraceText(std::string(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(tree.top != nullptr && ListsAreSound(*tree.top, true));
  BraceList* root = RootList(tree);
  if (root == nullptr)
    return 0;

  const std::string written = WriteBraceTreeToString(*root);
  FUZZ_CHECK(CursorsAreNull(*root));
  FUZZ_CHECK(BalancedWithCrLf(written));
  if (root->head != nullptr)
    CheckChunkBoundary(*root, written, size > 0 ? data[size - 1] * 256 + data[0] : 0);

  BraceTree back = ParseBraceText(written);
  FUZZ_CHECK(back.depth == 0);
  BraceList* backRoot = RootList(back);
  FUZZ_CHECK(backRoot != nullptr);
  if (tree.depth != 0 || !Representable(*root))
    return 0;
  FUZZ_CHECK(DumpList(*backRoot) == DumpList(*root));
  FUZZ_CHECK(WriteBraceTreeToString(*backRoot) == written);
  return 0;
}
