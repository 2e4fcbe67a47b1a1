// Building a tree in file order: the limits taken once, the copying forms, and the end.
#include "brace/builder.h"

#include <algorithm>

BraceBuilder StartTree(BraceTree& tree) {
  assert(tree.nodes.empty());
  tree.nodes.push_back({0, kGroupBit});
  // The smaller of the caller's limit and what a node can hold applies, so later checks compare
  // with one number.
  return {tree,
          {kTopGroup},
          std::min(tree.limits.items, kMaxBraceItems),
          std::min(tree.limits.textBytes, kMaxBraceTextBytes)};
}

bool AddText(BraceBuilder& builder, std::string_view text) {
  // Asked before the text is stored, so that a full tree gains no bytes without a node.
  if (!HasRoomForANode(builder))
    return false;
  const TextSpan span = StoreText(builder.tree, text);
  if (span.length != text.size())
    return false;
  return AddTextAt(builder, span);
}

BraceItem OpenGroup(BraceBuilder& builder, std::string_view header) {
  if (header.empty())
    return OpenGroup(builder);
  if (!HasRoomForANode(builder))
    return kNoItem;
  BraceTree& tree = builder.tree;
  const TextSpan span = StoreText(tree, header);
  if (span.length != header.size())
    return kNoItem;
  tree.headers.push_back(span);
  const BraceItem group = OpenGroup(builder);
  // Header numbers count from 1: the size after the push is the new header's number, and 0 is left
  // for a group without one.
  SetHeaderNumber(tree, group, static_cast<std::uint32_t>(tree.headers.size()));
  return group;
}

void FinishTree(BraceBuilder& builder) {
  const auto end = static_cast<std::uint32_t>(builder.tree.nodes.size());
  // All open lists end at the same place: with groups 0 and 1 open and 5 nodes, both ends become
  // 5.
  for (BraceItem group : builder.open)
    builder.tree.nodes[group].offsetOrEnd = end;
  builder.open.clear();
  assert(TreeIsSound(builder.tree));
}
