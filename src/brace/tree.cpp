// The item tree: walks over the node array, removal by marking, and the added texts.
#include "brace/tree.h"

#include <cassert>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// A full block is filled front to back at once. Linux is asked to back it with huge
// pages where it can: that saves most of its page faults, which cost more than the
// filling itself.
void AskForHugePages([[maybe_unused]] const void* memory, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Has to be a power of two, as the masks below round with it.
  constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  // Rounds the start up and the end down, so that only huge pages lying wholly inside the block
  // are advised on: a block from 5 MiB to 13 MiB gives the range 6 MiB to 12 MiB.
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
  // A block without one whole huge page is left alone. The result of madvise is not needed: it is
  // only advice, and the memory works without it.
  if (end > begin)
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace

// The first block doubles from 1024 nodes up to kBlockNodes, its nodes copied each time; after
// that whole blocks are added and no node moves. A reference to a node must therefore not be kept
// across an append. The doubling has to meet kBlockNodes exactly, so that must be 1024 times a
// power of two.
void BraceNodes::Grow() {
  // new BraceNode[] leaves the nodes uninitialised: a block costs memory only as far as
  // it is filled.
  if (blocks.empty() || (blocks.size() == 1 && capacity < kBlockNodes)) {
    const std::size_t first = capacity == 0 ? 1024 : capacity * 2;
    std::unique_ptr<BraceNode[]> block(new BraceNode[first]);
    if (first == kBlockNodes)
      AskForHugePages(block.get(), kBlockNodes * sizeof(BraceNode));
    // On the first call there is no block to copy from. Later the copy has to come before clear,
    // which frees the old block.
    if (count > 0)
      std::memcpy(block.get(), blocks[0].get(), count * sizeof(BraceNode));
    blocks.clear();
    blocks.push_back(std::move(block));
    capacity = first;
    return;
  }
  blocks.emplace_back(new BraceNode[kBlockNodes]);
  AskForHugePages(blocks.back().get(), kBlockNodes * sizeof(BraceNode));
  capacity += kBlockNodes;
}

std::size_t CountItems(const BraceTree& tree, BraceItem item) {
  std::size_t count = 0;
  for ([[maybe_unused]] BraceItem child : Children(tree, item))
    ++count;
  return count;
}

// A group stores where its subtree ends, not where its last child begins, so the list is walked
// from its head.
BraceItem LastChild(const BraceTree& tree, BraceItem item) {
  BraceItem last = kNoItem;
  for (BraceItem child : Children(tree, item))
    last = child;
  return last;
}

// Only the very last item counts: when a text follows the last group, there is no root group, and
// no earlier group is taken instead.
BraceItem RootGroup(const BraceTree& tree) {
  if (tree.nodes.empty())
    return kNoItem;
  const BraceItem last = LastChild(tree, kTopGroup);
  return last != kNoItem && IsGroup(tree, last) ? last : kNoItem;
}

// The first match wins. The key is compared with the header as it stands in the text, including
// double quotes.
BraceItem FindGroup(const BraceTree& tree, BraceItem group, std::string_view key) {
  for (BraceItem child : Children(tree, group)) {
    if (ItemHeader(tree, child) == key)
      return child;
  }
  return kNoItem;
}

void RemoveItem(BraceTree& tree, BraceItem item) {
  assert(item != kTopGroup && item < tree.nodes.size());
  tree.nodes[item].flagsAndLengthOrHeader |= kRemovedBit;
}

// Offsets run through source and then added as one space: with 100 bytes in source and 20 in
// added, the next text gets offset 120. So source must keep its size once a text has been added.
// Callers notice a refusal by the length of the span.
TextSpan StoreText(BraceTree& tree, std::string_view text) {
  const std::uint64_t offset = tree.source.size() + tree.added.size();
  if (text.size() > tree.limits.textBytes || text.size() > kMaxBraceTextBytes ||
      offset + text.size() > tree.limits.bytes) {
    tree.tooLarge = true;
    return {};
  }
  tree.added.append(text);
  return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(text.size())};
}

char* WritableText(BraceTree& tree, BraceItem item) {
  assert(!IsGroup(tree, item));
  const std::uint32_t offset = tree.nodes[item].offsetOrEnd;
  if (offset < tree.source.size())
    return tree.source.data() + offset;
  return tree.added.data() + (offset - tree.source.size());
}

void ShortenText(BraceTree& tree, BraceItem item, std::size_t length) {
  BraceNode& node = tree.nodes[item];
  assert((node.flagsAndLengthOrHeader & kGroupBit) == 0 &&
         length <= (node.flagsAndLengthOrHeader & kLengthOrHeaderBits));
  node.flagsAndLengthOrHeader =
      (node.flagsAndLengthOrHeader & ~kLengthOrHeaderBits) | static_cast<std::uint32_t>(length);
}

void SetText(BraceTree& tree, BraceItem item, std::string_view text) {
  assert(!IsGroup(tree, item));
  const TextSpan span = StoreText(tree, text);
  if (span.length != text.size())
    return;  // beyond the limits: the tree says so, the text stays
  BraceNode& node = tree.nodes[item];
  node.offsetOrEnd = span.offset;
  node.flagsAndLengthOrHeader = (node.flagsAndLengthOrHeader & ~kLengthOrHeaderBits) | span.length;
}

void SetHeaderNumber(BraceTree& tree, BraceItem group, std::uint32_t number) {
  BraceNode& node = tree.nodes[group];
  assert((node.flagsAndLengthOrHeader & kGroupBit) != 0 && number <= tree.headers.size());
  node.flagsAndLengthOrHeader = (node.flagsAndLengthOrHeader & ~kLengthOrHeaderBits) | number;
}

bool TreeIsSound(const BraceTree& tree) {
  if (tree.nodes.empty())
    return true;
  const std::uint64_t textBytes = tree.source.size() + tree.added.size();
  if (!IsGroup(tree, kTopGroup) || EndOf(tree, kTopGroup) != tree.nodes.size())
    return false;
  // The ends of the groups that enclose position, innermost last.
  std::vector<BraceItem> ends{EndOf(tree, kTopGroup)};
  BraceItem position = 1;
  while (!ends.empty()) {
    if (position == ends.back()) {
      ends.pop_back();
      continue;
    }
    const BraceNode& node = tree.nodes[position];
    const std::uint32_t payload = node.flagsAndLengthOrHeader & kLengthOrHeaderBits;
    if ((node.flagsAndLengthOrHeader & kGroupBit) != 0) {
      // A subtree within its parent's list, so that no walk leaves the array.
      if (node.offsetOrEnd <= position || node.offsetOrEnd > ends.back() ||
          payload > tree.headers.size())
        return false;
      ends.push_back(node.offsetOrEnd);
    } else if (node.offsetOrEnd + std::uint64_t{payload} > textBytes) {
      return false;
    }
    ++position;
  }
  for (const TextSpan& header : tree.headers) {
    if (header.offset + std::uint64_t{header.length} > textBytes)
      return false;
  }
  return position == tree.nodes.size();
}

void FreeTree(BraceTree& tree) {
  std::string().swap(tree.source);
  std::string().swap(tree.added);
  tree.nodes = BraceNodes();
  std::vector<TextSpan>().swap(tree.headers);
  tree.tooLarge = false;
}
