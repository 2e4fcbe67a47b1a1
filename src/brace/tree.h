// The in-memory form of an exchange data file: items in doubly linked lists with a
// built-in cursor. Every list, link, item and copied text of one file comes from the
// arena of its BraceTree and is released in one go with it; removing an item only
// unlinks it.
//
// Invariants of a BraceList:
//   - head and tail are both null (empty list) or both set;
//   - head->prev and tail->next are null;
//   - following next from head reaches every link once and ends at tail;
//   - cursor is null or one of the links.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct BraceList;

struct BraceItem {
  std::string_view text;          // a text item's token; empty for a group
  std::string_view header;        // the name of a group of the root list; else empty
  BraceList* children = nullptr;  // null for a text item; a group's list, maybe empty
};

struct BraceLink {
  BraceLink* next = nullptr;
  BraceLink* prev = nullptr;
  BraceItem item;
};

struct BraceList {
  BraceLink* head = nullptr;
  BraceLink* cursor = nullptr;
  BraceLink* tail = nullptr;
  // The number of links, kept by the operations that link and unlink, so that the
  // counts the filters log cost no walk over every item of a large file.
  std::size_t count = 0;
};

// Owns the memory of one tree: the input bytes that texts point into, and the arena.
struct BraceTree {
  BraceList* top = nullptr;  // the list of the whole file
  int depth = -1;            // the reader's depth counter when the read ended

  std::string source;  // the input; texts point into it (their line breaks taken out)
  std::vector<std::unique_ptr<char[]>> pages;
  char* pageNext = nullptr;
  std::size_t pageLeft = 0;

  BraceTree() = default;
  // A moved-from tree is empty (top null, depth -1); the texts keep their addresses.
  BraceTree(BraceTree&& other) noexcept;
  BraceTree& operator=(BraceTree&& other) noexcept;
};

// A new empty list from the tree's arena.
BraceList* NewList(BraceTree& tree);

// A copy of text in the tree's arena, valid as long as the tree.
std::string_view StoreText(BraceTree& tree, std::string_view text);

// Adds a link holding item at the end of the list (every caller appends with the
// cursor on the tail); the new link becomes the tail and the cursor. Returns the stored
// item.
BraceItem* AppendItem(BraceTree& tree, BraceList& list, const BraceItem& item);

// AppendItem of a text item {text, {}, null}, and of a group item {{}, {}, NewList}:
// the same links, built without an item to copy, for the reader.
BraceItem* AppendText(BraceTree& tree, BraceList& list, std::string_view text);
BraceItem* AppendGroup(BraceTree& tree, BraceList& list);

// The item of the cursor link; null when the cursor is null.
BraceItem* CurrentItem(const BraceList& list);

std::size_t CountItems(const BraceList& list);

// Unlinks the cursor link; its memory stays in the arena until the tree is freed. The
// cursor moves to the predecessor, or to the new first link when the first link was
// removed, or to null when the list is now empty. With the cursor null nothing changes.
void RemoveCurrent(BraceList& list);

// The first item of the list whose header equals key, byte for byte, with the cursor
// left on its link; null (and the cursor null) when there is none.
BraceItem* FindGroup(BraceList& list, std::string_view key);

// Releases every list, link, item and text of the tree, without recursion; the tree is
// then empty (top null, depth -1). Destroying the tree does the same.
void FreeTree(BraceTree& tree);
