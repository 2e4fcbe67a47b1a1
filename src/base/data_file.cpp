// The exchange data file inside a work directory.
#include "base/data_file.h"

#include <vector>

#include "brace/writer.h"
#include "log/messages.h"
#include "log/reason.h"
#include "log/run_log.h"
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

DataFileSearch FindDataFile(const std::string& workDirectory, std::string& path,
                            SystemError& error) {
  std::vector<DirEntry> entries;
  if (!ListDirectory(workDirectory, entries, error))
    return DataFileSearch::kUnlisted;
  for (const char* name : {"1CV77.DAT", "1Cv77Chs.dat"}) {
    if (const DirEntry* entry = FindEntry(entries, name)) {
      path = workDirectory + entry->name;
      return DataFileSearch::kFound;
    }
  }
  return DataFileSearch::kNotThere;
}

ExchangeFault FindExchangeFault(const BraceTree& tree, int readDepth) {
  if (tree.tooLarge)
    return ExchangeFault::kTooLarge;
  if (readDepth > 0)
    return ExchangeFault::kOpenLists;
  if (readDepth < 0)
    return ExchangeFault::kUnmatchedClose;
  const BraceItem root = RootGroup(tree);
  if (root == kNoItem)
    return ExchangeFault::kNoOuterGroup;
  const BraceItem first = FirstChild(tree, root);
  if (first == kNoItem || IsGroup(tree, first))
    return ExchangeFault::kRootNotText;
  return ExchangeFault::kNone;
}

std::string ExchangeFaultReason(const BraceTree& tree, int readDepth, const std::string& path) {
  switch (FindExchangeFault(tree, readDepth)) {
    case ExchangeFault::kTooLarge:
      return PathReason(msg::kReasonTooLarge, path);
    case ExchangeFault::kOpenLists:
      return PathReason(std::string(msg::kReasonOpenLists) + IntToText(readDepth) + " (", path);
    case ExchangeFault::kUnmatchedClose:
      return PathReason(msg::kReasonUnmatchedClose, path);
    case ExchangeFault::kNoOuterGroup:
      return PathReason(msg::kReasonNoOuterList, path);
    case ExchangeFault::kRootNotText:
    case ExchangeFault::kNone:
      break;
  }
  return PathReason(msg::kReasonRootNotText, path);
}

bool RewriteDataFile(const std::string& path, const BraceTree& tree, BraceItem rootGroup,
                     SystemError& error) {
  TextFile file;
  if (!OpenTextFile(file, path, TextOpenMode::kReadWriteTruncate)) {
    error = LastSystemError();
    return false;
  }
  bool written = WriteBraceTree(
      tree, rootGroup, [&file](std::string_view chunk) { return WriteBytes(file, chunk); });
  SystemError writeError = file.error;
  bool closed = CloseTextFile(file);
  if (!written || !closed)
    error = written ? file.error : writeError;
  return written && closed;
}
