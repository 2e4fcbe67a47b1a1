// exshow DATAFILE: lists the documents (with their rows) and the catalog items of an
// exchange data file, one per line, in the file's own Windows-1251 bytes. A look into
// what a base receives; the demo prints it before and after filtering. The counts are
// the run log's for the same file: every child of "Documents", and the children of
// every catalog with the catalogs' type items, so that the listing beside a count
// shows one item line fewer per catalog.
#include <cstdio>
#include <string>
#include <string_view>

#include "brace/reader.h"
#include "filter/exchange_shape.h"
#include "platform/fs.h"

namespace {

void PrintLine(std::string_view indent, std::string_view type, std::string_view record) {
  std::printf("%.*s%.*s: %.*s\n", int(indent.size()), indent.data(), int(type.size()), type.data(),
              int(record.size()), record.data());
}

// The records after a row table's or a catalog's type item.
void PrintRecords(const BraceTree& tree, std::string_view indent, BraceItem object) {
  if (!IsGroup(tree, object))
    return;
  std::string_view type = ObjectTypeOf(tree, object);
  for (BraceItem item : ChildrenAfterFirst(tree, object))
    PrintLine(indent, type, RecordOf(tree, item));
}

void ShowDocuments(const BraceTree& tree, BraceItem documents) {
  std::printf("documents: %lld\n", CountDocuments(tree, documents));
  for (BraceItem document : Children(tree, documents)) {
    PrintLine("  ", ObjectTypeOf(tree, document), DocumentRecord(tree, document));
    if (const BraceItem tables = DocumentTableGroup(tree, document); tables != kNoItem) {
      for (BraceItem table : ChildrenAfterFirst(tree, tables))
        PrintRecords(tree, "      ", table);
    }
  }
}

void ShowCatalogs(const BraceTree& tree, BraceItem catalogs) {
  std::printf("catalog items (with each catalog's type item, as in the log): %lld\n",
              CountCatalogItems(tree, catalogs));
  for (BraceItem catalog : Children(tree, catalogs))
    PrintRecords(tree, "  ", catalog);
}

}  // namespace

int main(int argc, char** argv) {
  std::string bytes;
  if (argc != 2 || !ReadWholeFile(argv[1], bytes)) {
    std::fprintf(stderr, "usage: exshow DATAFILE\n");
    return 2;
  }
  BraceTree tree = ParseBraceText(std::move(bytes)).tree;
  const BraceItem root = RootGroup(tree);
  if (root == kNoItem || tree.tooLarge) {
    std::fprintf(stderr, "exshow: not an exchange data file\n");
    return 1;
  }
  if (const BraceItem documents = FindGroup(tree, root, kDocumentsHeader); documents != kNoItem)
    ShowDocuments(tree, documents);
  if (const BraceItem catalogs = FindGroup(tree, root, kCatalogsHeader); catalogs != kNoItem)
    ShowCatalogs(tree, catalogs);
  return 0;
}
