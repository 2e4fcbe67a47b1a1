// The base list: two directory lines, then one base per line.
#include "config/base_list.h"

#include "config/field.h"

namespace {

constexpr char kEndOfInputByte = 0x1A;
constexpr int kDirectoryLines = 2;

BaseEntry ParseBaseLine(const NumberedLine& line) {
  BaseEntry entry;
  entry.enabled = !line.text.empty() && line.text[0] == '1';  // only the first character counts
  entry.name = std::string(ExtractField(line.text, 2));
  entry.archiveName = std::string(ExtractField(line.text, 3));
  entry.blank = line.text.find_first_not_of(" \t") == std::string_view::npos;
  entry.line = line.number;
  return entry;
}

char FoldCase(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 'A' && byte <= 'Z')
    return static_cast<char>(byte + ('a' - 'A'));
  if (byte >= 0xC0 && byte <= 0xDF)
    return static_cast<char>(byte + 0x20);
  if (byte == 0xA8)  // Ё
    return static_cast<char>(0xB8);
  return c;
}

}  // namespace

BaseListLines CutBaseList(std::string_view text) {
  std::vector<NumberedLine> lines = NumberLines(text);
  const std::string_view read = text.substr(0, text.find(kEndOfInputByte));
  // A read that finds the end of the file leaves its directory empty, and the entries
  // are read only while the end has not been met: after a line break at the very end
  // that is one more, empty line.
  if (lines.size() >= kDirectoryLines && read.ends_with('\n'))
    lines.push_back({static_cast<int>(lines.size()) + 1, {}});
  BaseListLines cut;
  if (lines.size() >= 1)
    cut.sourceDirectory = lines[0].text;
  if (lines.size() >= 2)
    cut.targetDirectory = lines[1].text;
  if (lines.size() > kDirectoryLines)
    cut.entries.assign(lines.begin() + kDirectoryLines, lines.end());
  return cut;
}

BaseList ParseBaseList(std::string_view text) {
  const BaseListLines cut = CutBaseList(text);
  BaseList list;
  list.sourceDirectory = std::string(cut.sourceDirectory);
  list.targetDirectory = std::string(cut.targetDirectory);
  list.entries.reserve(cut.entries.size());
  for (const NumberedLine& line : cut.entries)
    list.entries.push_back(ParseBaseLine(line));
  return list;
}

std::string FoldedName(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    c = FoldCase(c);
  return folded;
}

const BaseEntry* ClaimArchive(ArchiveClaims& claims, const BaseEntry& entry) {
  if (entry.archiveName.empty())
    return nullptr;
  auto [taken, fresh] = claims.takers.emplace(FoldedName(entry.archiveName), &entry);
  return fresh ? nullptr : taken->second;
}
