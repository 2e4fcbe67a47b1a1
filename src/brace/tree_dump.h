// Test helpers: a tree as indented text, and a check of every list of a tree, both
// walking with an explicit stack so that they take trees of any depth.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "brace/tree.h"

// One line per item, two blanks of indent per level: "text: T", "group" or
// "group, header: H".
inline std::string DumpList(const BraceList& list) {
  std::string out;
  std::vector<std::pair<const BraceLink*, std::size_t>> stack{{list.head, 0}};
  while (!stack.empty()) {
    auto& [link, level] = stack.back();
    if (link == nullptr) {
      stack.pop_back();
      continue;
    }
    const BraceItem& item = link->item;
    const std::size_t itemLevel = level;
    link = link->next;
    out.append(itemLevel * 2, ' ');
    if (item.children == nullptr) {
      out += "text: ";
      out += item.text;
    } else {
      out += "group";
      if (!item.header.empty()) {
        out += ", header: ";
        out += item.header;
      }
    }
    out += '\n';
    if (item.children != nullptr)
      stack.push_back({item.children->head, itemLevel + 1});
  }
  return out;
}

// Whether every list under (and including) list keeps the list invariants, and, when
// cursorOnTail, has its cursor on its last link.
inline bool ListsAreSound(const BraceList& top, bool cursorOnTail) {
  std::vector<const BraceList*> lists{&top};
  while (!lists.empty()) {
    const BraceList* list = lists.back();
    lists.pop_back();
    if ((list->head == nullptr) != (list->tail == nullptr))
      return false;
    if (cursorOnTail && list->cursor != list->tail)
      return false;
    const BraceLink* previous = nullptr;
    bool cursorSeen = list->cursor == nullptr;
    std::size_t links = 0;
    for (const BraceLink* link = list->head; link != nullptr; link = link->next) {
      ++links;
      if (link->prev != previous)
        return false;
      if (link == list->cursor)
        cursorSeen = true;
      if (link->item.children != nullptr)
        lists.push_back(link->item.children);
      previous = link;
    }
    if (previous != list->tail || !cursorSeen || links != list->count)
      return false;
  }
  return true;
}
