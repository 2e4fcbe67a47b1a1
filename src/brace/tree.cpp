// The item tree: arena allocation and the list operations with their cursor rules.
#include "brace/tree.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Pages start small, so that the many small trees of a run cost little, and grow to
// large pages for big files; a request larger than a page gets a page of its own.
constexpr std::size_t kFirstPageSize = 16 * 1024;
constexpr std::size_t kLargestPageSize = 16 * 1024 * 1024;
constexpr std::size_t kAlignment = alignof(BraceLink);  // links, lists and texts alike

std::size_t RoundUp(std::size_t size) {
  return (size + kAlignment - 1) & ~(kAlignment - 1);
}

// A large page is filled front to back at once. Linux is asked to back it with huge
// pages where it can: for a big file that saves most of the page faults, which cost
// more than the reading itself when the items are small.
void AskForHugePages([[maybe_unused]] char* page, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
  if (size < 4 * kHugePage)
    return;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(page);
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

char* AllocateBytes(BraceTree& tree, std::size_t size) {
  size = RoundUp(size == 0 ? 1 : size);
  if (size > tree.pageLeft) {
    std::size_t pageSize = kFirstPageSize << (tree.pages.size() < 10 ? tree.pages.size() : 10);
    if (pageSize > kLargestPageSize)
      pageSize = kLargestPageSize;
    if (size > pageSize / 4) {
      // A large text: a page of its own, so the current page keeps serving links.
      tree.pages.emplace_back(new char[size]);
      return tree.pages.back().get();
    }
    // new char[] leaves the page untouched: the pages of a big file cost memory only as
    // far as they are used.
    tree.pages.emplace_back(new char[pageSize]);
    tree.pageNext = tree.pages.back().get();
    tree.pageLeft = pageSize;
    AskForHugePages(tree.pageNext, pageSize);
  }
  char* bytes = tree.pageNext;
  tree.pageNext += size;
  tree.pageLeft -= size;
  return bytes;
}

// The invariants of the header that can be checked without a walk; every operation
// that relinks calls this once it is done.
void CheckList([[maybe_unused]] const BraceList& list) {
  assert((list.head == nullptr) == (list.tail == nullptr));
  assert(list.head == nullptr || list.head->prev == nullptr);
  assert(list.tail == nullptr || list.tail->next == nullptr);
  assert(list.head != nullptr || list.cursor == nullptr);
  assert(list.cursor == nullptr || list.cursor == list.head || list.cursor->prev != nullptr);
  assert(list.cursor == nullptr || list.cursor == list.tail || list.cursor->next != nullptr);
  assert((list.count == 0) == (list.head == nullptr));
  assert(list.count != 1 || list.head == list.tail);
}

}  // namespace

BraceTree::BraceTree(BraceTree&& other) noexcept {
  *this = std::move(other);
}

BraceTree& BraceTree::operator=(BraceTree&& other) noexcept {
  if (this != &other) {
    top = other.top;
    depth = other.depth;
    // A heap buffer keeps its address when the string moves; the reader makes sure
    // source never sits in the string's inline buffer.
    source = std::move(other.source);
    pages = std::move(other.pages);
    pageNext = other.pageNext;
    pageLeft = other.pageLeft;
    FreeTree(other);  // what is left there is empty: it owns nothing any more
  }
  return *this;
}

BraceList* NewList(BraceTree& tree) {
  return new (AllocateBytes(tree, sizeof(BraceList))) BraceList{};
}

std::string_view StoreText(BraceTree& tree, std::string_view text) {
  if (text.empty())
    return {};
  char* bytes = AllocateBytes(tree, text.size());
  std::memcpy(bytes, text.data(), text.size());
  return {bytes, text.size()};
}

namespace {

// The one place that links a new link in, at the end of the list. Every caller appends
// with the cursor on the tail; should the cursor stand elsewhere (or be null on a
// non-empty list), the link still goes to the end, so that no link is ever lost or
// orphaned.
BraceItem* LinkAtEnd(BraceList& list, BraceLink* link) {
  if (list.tail == nullptr) {
    list.head = link;
  } else {
    list.tail->next = link;
    link->prev = list.tail;
  }
  list.tail = link;
  list.cursor = link;
  ++list.count;
  CheckList(list);
  return &link->item;
}

BraceLink* NewLink(BraceTree& tree) {
  return new (AllocateBytes(tree, sizeof(BraceLink))) BraceLink{};
}

}  // namespace

BraceItem* AppendItem(BraceTree& tree, BraceList& list, const BraceItem& item) {
  BraceLink* link = NewLink(tree);
  link->item = item;
  return LinkAtEnd(list, link);
}

BraceItem* AppendText(BraceTree& tree, BraceList& list, std::string_view text) {
  BraceLink* link = NewLink(tree);
  link->item.text = text;
  return LinkAtEnd(list, link);
}

BraceItem* AppendGroup(BraceTree& tree, BraceList& list) {
  BraceLink* link = NewLink(tree);
  link->item.children = NewList(tree);
  return LinkAtEnd(list, link);
}

BraceItem* CurrentItem(const BraceList& list) {
  return list.cursor == nullptr ? nullptr : &list.cursor->item;
}

std::size_t CountItems(const BraceList& list) {
  return list.count;
}

void RemoveCurrent(BraceList& list) {
  BraceLink* link = list.cursor;
  if (link == nullptr)
    return;
  BraceLink* before = link->prev;
  BraceLink* after = link->next;
  if (before != nullptr) {
    before->next = after;
  } else {
    list.head = after;
  }
  if (after != nullptr) {
    after->prev = before;
  } else {
    list.tail = before;
  }
  list.cursor = before != nullptr ? before : after;
  --list.count;
  // The link's memory stays in the arena until the tree goes.
  link->next = nullptr;
  link->prev = nullptr;
  CheckList(list);
}

BraceItem* FindGroup(BraceList& list, std::string_view key) {
  for (list.cursor = list.head; list.cursor != nullptr; list.cursor = list.cursor->next) {
    if (list.cursor->item.header == key)
      return &list.cursor->item;
  }
  return nullptr;
}

void FreeTree(BraceTree& tree) {
  // Everything lives in the pages and in source: releasing them is flat, whatever the
  // depth of the tree.
  tree.top = nullptr;
  tree.depth = -1;
  tree.pages.clear();
  tree.pages.shrink_to_fit();
  tree.pageNext = nullptr;
  tree.pageLeft = 0;
  std::string().swap(tree.source);
}
