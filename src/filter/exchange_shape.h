// The layout of an exchange data file, in one place: where the documents and the
// catalogs stand, where a document keeps its type, record and rows, where a catalog
// keeps its type and items, and how the log counts them. The filters, the base
// pipeline, exshow and the benchmarks all read the tree through these.
#pragma once

#include <cstddef>
#include <string_view>

#include "brace/tree.h"
#include "config/field.h"

// The headers of the two groups of the root list that the filters work on.
inline constexpr std::string_view kDocumentsHeader = "\"Documents\"";
inline constexpr std::string_view kCatalogsHeader = "\"References\"";

// A document's children by position, counted from 1.
inline constexpr int kDocumentTypeItem = 1;
inline constexpr int kDocumentRecordGroup = 2;
inline constexpr int kDocumentRowSection = 3;
// The child of the row section that holds the row tables; its own first child is not
// a table.
inline constexpr int kRowSectionTableGroup = 2;
// A row table's type item, and a catalog's, comes first; rows and items follow it.
inline constexpr int kTypeItem = 1;
// A row's or a catalog item's record is the text of its group's first child.
inline constexpr int kRecordItem = 1;

inline bool IsGroup(const BraceItem& item) {
  return item.children != nullptr;
}

// The n-th child (counted from 1) of a group item; null when item is not a group or has
// fewer children.
inline BraceItem* NthChild(const BraceItem& item, int n) {
  if (item.children == nullptr)
    return nullptr;
  BraceLink* link = item.children->head;
  for (int k = 1; k < n && link != nullptr; ++k)
    link = link->next;
  return link != nullptr ? &link->item : nullptr;
}

// The text of a child that should be a text item. A missing child counts as the empty
// text, and so does a group where a text item is expected (a group's text is empty).
inline std::string_view ChildText(const BraceItem* child) {
  return child != nullptr ? child->text : std::string_view{};
}

// The children of the root-list group with this header, or null when the root list has
// no such group or the group has no list.
inline BraceList* FindGroupList(BraceList& root, std::string_view header) {
  BraceItem* group = FindGroup(root, header);
  return group != nullptr ? group->children : nullptr;
}

// The object type of a document, a row table or a catalog: field 1 of its type item. A
// missing type item reads as the empty type.
inline std::string_view ObjectTypeOf(const BraceItem& object) {
  return ExtractField(ChildText(NthChild(object, kTypeItem)), 1);
}

// The record of a row or a catalog item: the text of its first child. A missing group
// or record item counts as the empty text.
inline std::string_view RecordOf(const BraceItem* group) {
  return group != nullptr ? ChildText(NthChild(*group, kRecordItem)) : std::string_view{};
}

// A document's record: the record of its record group.
inline std::string_view DocumentRecord(const BraceItem& document) {
  return RecordOf(NthChild(document, kDocumentRecordGroup));
}

// The group that holds a document's row tables, or null when the document has no row
// section, fewer than two children in it, or a text item in that place.
inline BraceItem* DocumentTableGroup(const BraceItem& document) {
  BraceItem* rowSection = NthChild(document, kDocumentRowSection);
  BraceItem* tableGroup =
      rowSection != nullptr ? NthChild(*rowSection, kRowSectionTableGroup) : nullptr;
  return tableGroup != nullptr && IsGroup(*tableGroup) ? tableGroup : nullptr;
}

// The first link after a list's head: the first row table of a table group, the first
// row of a row table, the first item of a catalog.
inline BraceLink* AfterFirst(const BraceList& list) {
  return list.head != nullptr ? list.head->next : nullptr;
}

// The rows of a row table or the items of a catalog, its type item not counted: zero
// for a text item and for an empty group.
inline long long CountAfterTypeItem(const BraceItem& object) {
  if (!IsGroup(object) || object.children->head == nullptr)
    return 0;
  return static_cast<long long>(CountItems(*object.children)) - 1;
}

// The documents count as the log counts them: every child of the "Documents" group.
inline long long CountDocuments(const BraceList& documents) {
  return static_cast<long long>(CountItems(documents));
}

// The catalog items as the log counts them: the children of every catalog, type items
// included; a text item in place of a catalog has no children and adds nothing.
inline long long CountCatalogItems(const BraceList& catalogs) {
  long long sum = 0;
  for (const BraceLink* link = catalogs.head; link != nullptr; link = link->next) {
    if (IsGroup(link->item))
      sum += static_cast<long long>(CountItems(*link->item.children));
  }
  return sum;
}
