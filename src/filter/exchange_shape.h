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

// The n-th child (counted from 1) of a group item; kNoItem when item is not a group or
// has fewer children.
inline BraceItem NthChild(const BraceTree& tree, BraceItem item, int n) {
  BraceItem child = FirstChild(tree, item);
  if (child == kNoItem || n == 1)
    return child;
  const BraceItem end = EndOf(tree, item);
  for (int k = 1; k < n && child != kNoItem; ++k)
    child = NextSibling(tree, child, end);
  return child;
}

// The text of a child that should be a text item. A missing child counts as the empty
// text, and so does a group where a text item is expected (a group's text is empty).
inline std::string_view ChildText(const BraceTree& tree, BraceItem child) {
  return child != kNoItem ? ItemText(tree, child) : std::string_view{};
}

// The object type of a document, a row table or a catalog: field 1 of its type item. A
// missing type item reads as the empty type.
inline std::string_view ObjectTypeOf(const BraceTree& tree, BraceItem object) {
  return ExtractField(ChildText(tree, NthChild(tree, object, kTypeItem)), 1);
}

// The record of a row or a catalog item: the text of its first child. A missing group
// or record item counts as the empty text.
inline std::string_view RecordOf(const BraceTree& tree, BraceItem group) {
  return group != kNoItem ? ChildText(tree, NthChild(tree, group, kRecordItem))
                          : std::string_view{};
}

// A document's record: the record of its record group.
inline std::string_view DocumentRecord(const BraceTree& tree, BraceItem document) {
  return RecordOf(tree, NthChild(tree, document, kDocumentRecordGroup));
}

// The group that holds a document's row tables, or kNoItem when the document has no
// row section, fewer than two children in it, or a text item in that place.
inline BraceItem DocumentTableGroup(const BraceTree& tree, BraceItem document) {
  const BraceItem rowSection = NthChild(tree, document, kDocumentRowSection);
  const BraceItem tableGroup =
      rowSection != kNoItem ? NthChild(tree, rowSection, kRowSectionTableGroup) : kNoItem;
  return tableGroup != kNoItem && IsGroup(tree, tableGroup) ? tableGroup : kNoItem;
}

// The children after the first, for range-for.
inline BraceChildren ChildrenAfterFirst(const BraceTree& tree, BraceItem group) {
  BraceChildren children = Children(tree, group);
  if (children.first.item != kNoItem)
    ++children.first;
  return children;
}

// The rows of a row table or the items of a catalog, its type item not counted: zero
// for a text item and for an empty group.
inline long long CountAfterTypeItem(const BraceTree& tree, BraceItem object) {
  const std::size_t children = CountItems(tree, object);
  return children == 0 ? 0 : static_cast<long long>(children) - 1;
}

// The documents count as the log counts them: every child of the "Documents" group.
inline long long CountDocuments(const BraceTree& tree, BraceItem documents) {
  return static_cast<long long>(CountItems(tree, documents));
}

// The catalog items as the log counts them: the children of every catalog, type items
// included; a text item in place of a catalog has no children and adds nothing.
inline long long CountCatalogItems(const BraceTree& tree, BraceItem catalogs) {
  long long sum = 0;
  for (BraceItem catalog : Children(tree, catalogs))
    sum += static_cast<long long>(CountItems(tree, catalog));
  return sum;
}
