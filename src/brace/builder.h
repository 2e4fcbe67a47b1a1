// Builds a tree item by item in file order: the reader does, with texts that lie in the
// bytes it reads, and tests do, with texts copied in. The builder keeps the groups whose
// lists are open and sets each group's end when its list closes; nothing else sets an
// end.
#pragma once

#include <cassert>
#include <cstdint>
#include <string_view>
#include <vector>

#include "brace/tree.h"

// StartTree opens the top group. OpenGroup adds a group to the innermost open list and
// opens its list; CloseGroup closes the innermost open list, the top list included;
// FinishTree closes every list still open. A node or a text beyond the tree's limits is
// not added: the call gives false or kNoItem, and the tree says tooLarge.
struct BraceBuilder {
  BraceTree& tree;
  std::vector<BraceItem> open;  // the groups whose lists are open, the top group first
  // The tree's limits, and those that the nodes can hold.
  std::uint64_t itemLimit;
  std::uint64_t textLimit;
};

// The tree must have no nodes yet; its source and limits are kept.
BraceBuilder StartTree(BraceTree& tree);

inline bool HasRoomForANode(BraceBuilder& builder) {
  if (builder.tree.nodes.size() < builder.itemLimit)
    return true;
  builder.tree.tooLarge = true;
  return false;
}

// A text whose bytes already lie in the tree's source or added texts.
inline bool AddTextAt(BraceBuilder& builder, TextSpan span) {
  assert(!builder.open.empty());
  if (span.length > builder.textLimit) {
    builder.tree.tooLarge = true;
    return false;
  }
  if (!HasRoomForANode(builder))
    return false;
  builder.tree.nodes.push_back({span.offset, span.length});
  return true;
}

// A group without a header (the header number may be set later).
inline BraceItem OpenGroup(BraceBuilder& builder) {
  assert(!builder.open.empty());
  if (!HasRoomForANode(builder))
    return kNoItem;
  const auto group = static_cast<BraceItem>(builder.tree.nodes.size());
  builder.tree.nodes.push_back({0, kGroupBit});
  builder.open.push_back(group);
  return group;
}

// Closes the innermost open list; gives its group.
inline BraceItem CloseGroup(BraceBuilder& builder) {
  assert(!builder.open.empty());
  const BraceItem group = builder.open.back();
  builder.tree.nodes[group].offsetOrEnd = static_cast<std::uint32_t>(builder.tree.nodes.size());
  builder.open.pop_back();
  return group;
}

void FinishTree(BraceBuilder& builder);

// The same with the text, or the header, copied into the tree's added texts; an empty
// header is none.
bool AddText(BraceBuilder& builder, std::string_view text);
BraceItem OpenGroup(BraceBuilder& builder, std::string_view header);
