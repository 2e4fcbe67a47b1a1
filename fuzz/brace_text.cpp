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
