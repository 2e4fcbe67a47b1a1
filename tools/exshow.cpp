// exshow DATAFILE: lists the documents (with their rows) and the catalog items of an
// exchange data file, one per line, in the file's own Windows-1251 bytes. A look into
// what a base receives; the demo prints it before and after filtering.
#include <cstdio>
#include <string>
#include <string_view>

#include "brace/reader.h"
#include "config/field.h"
#include "platform/fs.h"

namespace {

// The n-th child of a group (counted from 1), or null.
const BraceItem* Child(const BraceItem* group, int n) {
  if (group == nullptr || group->children == nullptr) return nullptr;
  const BraceLink* link = group->children->head;
  for (; link != nullptr && n > 1; --n) link = link->next;
  return link != nullptr ? &link->item : nullptr;
}

std::string_view TextOf(const BraceItem* item) {
  return item != nullptr && item->children == nullptr ? item->text : std::string_view();
}

void PrintLine(std::string_view indent, std::string_view type, std::string_view record) {
  std::printf("%.*s%.*s: %.*s\n", int(indent.size()), indent.data(), int(type.size()),
              type.data(), int(record.size()), record.data());
}

void ShowDocuments(const BraceItem& group) {
  std::printf("documents: %zu\n", CountItems(*group.children));
  for (const BraceLink* doc = group.children->head; doc != nullptr; doc = doc->next) {
    std::string_view type = ExtractField(TextOf(Child(&doc->item, 1)), 1);
    PrintLine("  ", type, TextOf(Child(Child(&doc->item, 2), 1)));
    const BraceItem* tables = Child(Child(&doc->item, 3), 2);
    for (int t = 2; const BraceItem* table = Child(tables, t); ++t) {
      std::string_view rowType = ExtractField(TextOf(Child(table, 1)), 1);
      for (int r = 2; const BraceItem* row = Child(table, r); ++r) {
        PrintLine("      ", rowType, TextOf(Child(row, 1)));
      }
    }
  }
}

void ShowCatalogs(const BraceItem& group) {
  std::size_t total = 0;
  for (const BraceLink* cat = group.children->head; cat != nullptr; cat = cat->next) {
    if (cat->item.children != nullptr) total += CountItems(*cat->item.children) - 1;
  }
  std::printf("catalog items: %zu\n", total);
  for (const BraceLink* cat = group.children->head; cat != nullptr; cat = cat->next) {
    std::string_view type = ExtractField(TextOf(Child(&cat->item, 1)), 1);
    for (int i = 2; const BraceItem* item = Child(&cat->item, i); ++i) {
      PrintLine("  ", type, TextOf(Child(item, 1)));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string bytes;
  if (argc != 2 || !ReadWholeFile(argv[1], bytes)) {
    std::fprintf(stderr, "usage: exshow DATAFILE\n");
    return 2;
  }
  BraceTree tree = ParseBraceText(std::move(bytes));
  const BraceItem* outer = tree.top != nullptr ? CurrentItem(*tree.top) : nullptr;
  if (outer == nullptr || outer->children == nullptr) {
    std::fprintf(stderr, "exshow: not an exchange data file\n");
    return 1;
  }
  BraceList& root = *outer->children;
  if (const BraceItem* documents = FindGroup(root, "\"Documents\"")) {
    if (documents->children != nullptr) ShowDocuments(*documents);
  }
  if (const BraceItem* catalogs = FindGroup(root, "\"References\"")) {
    if (catalogs->children != nullptr) ShowCatalogs(*catalogs);
  }
  return 0;
}
