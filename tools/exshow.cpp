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
void PrintRecords(std::string_view indent, const BraceItem& object) {
  if (!IsGroup(object))
    return;
  std::string_view type = ObjectTypeOf(object);
  for (const BraceLink* link = AfterFirst(*object.children); link != nullptr; link = link->next)
    PrintLine(indent, type, RecordOf(&link->item));
}

void ShowDocuments(const BraceList& documents) {
  std::printf("documents: %lld\n", CountDocuments(documents));
  for (const BraceLink* doc = documents.head; doc != nullptr; doc = doc->next) {
    PrintLine("  ", ObjectTypeOf(doc->item), DocumentRecord(doc->item));
    if (const BraceItem* tables = DocumentTableGroup(doc->item)) {
      for (const BraceLink* table = AfterFirst(*tables->children); table != nullptr;
           table = table->next)
        PrintRecords("      ", table->item);
    }
  }
}

void ShowCatalogs(const BraceList& catalogs) {
  std::printf("catalog items (with each catalog's type item, as in the log): %lld\n",
              CountCatalogItems(catalogs));
  for (const BraceLink* catalog = catalogs.head; catalog != nullptr; catalog = catalog->next)
    PrintRecords("  ", catalog->item);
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
  if (outer == nullptr || !IsGroup(*outer)) {
    std::fprintf(stderr, "exshow: not an exchange data file\n");
    return 1;
  }
  BraceList& root = *outer->children;
  if (const BraceList* documents = FindGroupList(root, kDocumentsHeader))
    ShowDocuments(*documents);
  if (const BraceList* catalogs = FindGroupList(root, kCatalogsHeader))
    ShowCatalogs(*catalogs);
  return 0;
}
