// The in-memory form of an exchange data file. Every item, text or group, is one node
// of 8 bytes in one array, in file order: a group comes before the items of its list,
// and the list runs from the node after the group up to the group's end. A text is an
// offset and a length into the file's own bytes, which the tree holds; nothing of the
// text is copied. Removing an item marks its node; walks pass over marked nodes (a
// marked group together with everything under it), so no node ever moves. The tree
// holds no walk state: whoever walks a list keeps the item in hand, and the item after
// it is found the same way whether it was removed or not. The reader builds a tree
// through the builder (brace/builder.h), which alone sets a group's end.
//
// Invariants, checked after every read in the debug build (TreeIsSound):
//   - node 0 is the top group, whose list is the top list, and its end is the number of
//     nodes;
//   - every group g has g < end(g) <= end(parent), and stepping from g + 1 (a text to
//     the next node, a group to its end) lands exactly on end(g): the lists nest;
//   - a text's bytes lie inside source followed by added, and its length is at most
//     kMaxBraceTextBytes, which the node's length bits hold;
//   - a group's header number is 0 (no header) or names one of headers;
//   - marks are only ever added: an end never changes, and a walk never reaches an
//     item under a marked group. So the next sibling of an item is the same before and
//     after the item is removed, and removing the items of a list while walking it
//     visits each of them once.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An item of a tree, by the number of its node.
using BraceItem = std::uint32_t;

inline constexpr BraceItem kNoItem = 0xFFFFFFFFu;
// The top group: its list is the top list of the file.
inline constexpr BraceItem kTopGroup = 0;

// The limits of 32-bit offsets and node numbers. A file beyond them is not read: the
// tree says tooLarge, and the base fails as for a malformed file.
inline constexpr std::uint64_t kMaxBraceBytes = 0xFFFFFFFFull;  // source and added texts
inline constexpr std::uint64_t kMaxBraceItems = (1ull << 30) - 1;
inline constexpr std::uint64_t kMaxBraceTextBytes = (1ull << 30) - 1;

// Tests set smaller limits to see what happens beyond them.
struct BraceLimits {
  std::uint64_t bytes = kMaxBraceBytes;          // the input and the texts added since
  std::uint64_t items = kMaxBraceItems;          // nodes, the top group's included
  std::uint64_t textBytes = kMaxBraceTextBytes;  // one text or header
};

struct BraceNode {
  // A text: where its bytes start in source followed by added. A group: the number of
  // the node after its subtree, where its list ends.
  std::uint32_t offsetOrEnd;
  // kGroupBit, kRemovedBit, and below them a text's length or a group's header number
  // (0 for none, else one more than its place in headers).
  std::uint32_t flagsAndLengthOrHeader;
};

inline constexpr std::uint32_t kGroupBit = 1u << 31;
inline constexpr std::uint32_t kRemovedBit = 1u << 30;
inline constexpr std::uint32_t kLengthOrHeaderBits = kRemovedBit - 1;

// The node array, in blocks of a fixed size: it grows without moving a node once the
// first block is full, and without a count of the input beforehand. The first block
// starts small and doubles up to the full size, so that small trees cost little.
struct BraceNodes {
  static constexpr unsigned kBlockBits = 20;  // a million nodes, 8 MB a block
  static constexpr std::size_t kBlockNodes = std::size_t{1} << kBlockBits;

  std::vector<std::unique_ptr<BraceNode[]>> blocks;
  std::size_t count = 0;
  std::size_t capacity = 0;

  BraceNodes() = default;
  // What is moved from is left empty.
  BraceNodes(BraceNodes&& other) noexcept { *this = std::move(other); }
  BraceNodes& operator=(BraceNodes&& other) noexcept {
    blocks = std::move(other.blocks);
    count = std::exchange(other.count, 0);
    capacity = std::exchange(other.capacity, 0);
    other.blocks.clear();
    return *this;
  }

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  BraceNode& operator[](std::size_t i) { return blocks[i >> kBlockBits][i & (kBlockNodes - 1)]; }
  const BraceNode& operator[](std::size_t i) const {
    return blocks[i >> kBlockBits][i & (kBlockNodes - 1)];
  }
  void push_back(const BraceNode& node) {
    if (count == capacity)
      Grow();
    (*this)[count++] = node;
  }
  void Grow();
};

// Where a text lies in source followed by added.
struct TextSpan {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// Owns one tree: the input bytes the texts lie in, the texts added since, the nodes.
struct BraceTree {
  std::string source;  // the input, its line breaks taken out where texts lie
  std::string added;   // texts stored later (rewritten records, built trees)
  BraceNodes nodes;
  std::vector<TextSpan> headers;  // the headers of the root list's groups
  BraceLimits limits;
  bool tooLarge = false;  // the input, or a text stored since, went beyond the limits
};

inline bool IsGroup(const BraceTree& tree, BraceItem item) {
  return (tree.nodes[item].flagsAndLengthOrHeader & kGroupBit) != 0;
}

// The node after the group's subtree: its list ends there.
inline BraceItem EndOf(const BraceTree& tree, BraceItem group) {
  return tree.nodes[group].offsetOrEnd;
}

inline std::string_view TextAt(const BraceTree& tree, TextSpan span) {
  if (span.offset < tree.source.size())
    return {tree.source.data() + span.offset, span.length};
  return {tree.added.data() + (span.offset - tree.source.size()), span.length};
}

// A text item's text; empty for a group. Valid until the next StoreText or SetText.
inline std::string_view ItemText(const BraceTree& tree, BraceItem item) {
  const BraceNode& node = tree.nodes[item];
  if ((node.flagsAndLengthOrHeader & kGroupBit) != 0)
    return {};
  return TextAt(tree, {node.offsetOrEnd, node.flagsAndLengthOrHeader & kLengthOrHeaderBits});
}

// The header of a group of the root list; empty for every other item.
inline std::string_view ItemHeader(const BraceTree& tree, BraceItem item) {
  const BraceNode& node = tree.nodes[item];
  const std::uint32_t number = node.flagsAndLengthOrHeader & kLengthOrHeaderBits;
  if ((node.flagsAndLengthOrHeader & kGroupBit) == 0 || number == 0)
    return {};
  return TextAt(tree, tree.headers[number - 1]);
}

// The first item at or after position, before end, that is not removed; kNoItem when
// there is none.
inline BraceItem LiveFrom(const BraceTree& tree, BraceItem position, BraceItem end) {
  while (position < end) {
    const BraceNode& node = tree.nodes[position];
    if ((node.flagsAndLengthOrHeader & kRemovedBit) == 0)
      return position;
    position = (node.flagsAndLengthOrHeader & kGroupBit) != 0 ? node.offsetOrEnd : position + 1;
  }
  return kNoItem;
}

// The first child of a group; kNoItem for an empty group and for a text item.
inline BraceItem FirstChild(const BraceTree& tree, BraceItem item) {
  if (!IsGroup(tree, item))
    return kNoItem;
  return LiveFrom(tree, item + 1, EndOf(tree, item));
}

// The child after child in the list that ends at end; kNoItem after the last.
inline BraceItem NextSibling(const BraceTree& tree, BraceItem child, BraceItem end) {
  const BraceNode& node = tree.nodes[child];
  return LiveFrom(
      tree, (node.flagsAndLengthOrHeader & kGroupBit) != 0 ? node.offsetOrEnd : child + 1, end);
}

// The children of a group in order, for range-for; none for a text item.
struct BraceChildren {
  struct Iterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = BraceItem;
    using difference_type = std::ptrdiff_t;
    using pointer = const BraceItem*;
    using reference = BraceItem;

    const BraceTree* tree;
    BraceItem item;
    BraceItem end;
    BraceItem operator*() const { return item; }
    Iterator& operator++() {
      item = NextSibling(*tree, item, end);
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return item == other.item; }
  };
  Iterator first;
  Iterator begin() const { return first; }
  Iterator end() const { return {first.tree, kNoItem, first.end}; }
};

inline BraceChildren Children(const BraceTree& tree, BraceItem item) {
  const BraceItem end = IsGroup(tree, item) ? EndOf(tree, item) : 0;
  return {{&tree, FirstChild(tree, item), end}};
}

// The number of children, found by walking the list; 0 for a text item.
std::size_t CountItems(const BraceTree& tree, BraceItem item);

// The last child; kNoItem when there is none.
BraceItem LastChild(const BraceTree& tree, BraceItem item);

// The group whose list is the root list: the last item of the top list, when it is a
// group; kNoItem otherwise (and for an empty tree).
BraceItem RootGroup(const BraceTree& tree);

// The first child of the group whose header equals key, byte for byte; kNoItem when
// there is none. Only that list is searched, not the lists below it.
BraceItem FindGroup(const BraceTree& tree, BraceItem group, std::string_view key);

// Takes item out of its list, with everything under it. Its node stays where it is.
void RemoveItem(BraceTree& tree, BraceItem item);

// Copies text to the added texts of the tree; gives where it lies. A tree that cannot
// take it (beyond its limits) is marked tooLarge and the span is empty.
TextSpan StoreText(BraceTree& tree, std::string_view text);

// A text item's bytes, which may be changed in place; they lie in the tree's own
// storage. Valid until the next StoreText or SetText.
char* WritableText(BraceTree& tree, BraceItem item);

// Gives a text item a new length, at most its present one: the text shortened in place.
void ShortenText(BraceTree& tree, BraceItem item, std::size_t length);

// Gives a text item a copy of text as its new text. Beyond the tree's limits the item
// keeps its text and the tree is marked tooLarge.
void SetText(BraceTree& tree, BraceItem item, std::string_view text);

// Sets a group's header number: the header it names in the tree's headers list.
void SetHeaderNumber(BraceTree& tree, BraceItem group, std::uint32_t number);

// Whether the tree keeps the invariants above; a walk over every node.
bool TreeIsSound(const BraceTree& tree);

// Releases every node and text of the tree; the tree is then empty (no nodes).
void FreeTree(BraceTree& tree);
