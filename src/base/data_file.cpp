// The exchange data file inside a work directory.
#include "base/data_file.h"

#include <vector>

#include "brace/writer.h"
#include "platform/fs.h"
#include "platform/text_file.h"

namespace {

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z')
      x -= 'a' - 'A';
    if (y >= 'a' && y <= 'z')
      y -= 'a' - 'A';
    if (x != y)
      return false;
  }
  return i == a.size() && b[i] == '\0';
}

// The entry of the listing that names the file, exact spelling first.
const DirEntry* FindEntry(const std::vector<DirEntry>& entries, const char* name) {
  const DirEntry* match = nullptr;
  for (const DirEntry& entry : entries) {
    if (entry.name == name)
      return &entry;
    if (match == nullptr && EqualsIgnoringCase(entry.name, name))
      match = &entry;
  }
  return match;
}

}  // namespace

bool FindDataFile(const std::string& workDirectory, std::string& path) {
  std::vector<DirEntry> entries;
  if (!ListDirectory(workDirectory, entries))
    return false;
  for (const char* name : {"1CV77.DAT", "1Cv77Chs.dat"}) {
    if (const DirEntry* entry = FindEntry(entries, name)) {
      path = workDirectory + entry->name;
      return true;
    }
  }
  return false;
}

bool IsCompleteExchange(const BraceTree& tree) {
  if (tree.depth != 0 || tree.top == nullptr)
    return false;
  const BraceItem* outer = CurrentItem(*tree.top);
  if (outer == nullptr || outer->children == nullptr)
    return false;
  const BraceLink* first = outer->children->head;
  return first != nullptr && first->item.children == nullptr;
}

bool RewriteDataFile(const std::string& path, BraceList& root) {
  TextFile file;
  if (!OpenTextFile(file, path, TextOpenMode::kReadWriteTruncate))
    return false;
  bool written =
      WriteBraceTree(root, [&file](std::string_view chunk) { return WriteBytes(file, chunk); });
  bool closed = CloseTextFile(file);
  return written && closed;
}
