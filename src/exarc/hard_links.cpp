// Where each regular file of an archive was written, for the names of hard-linked files.
#include "exarc/hard_links.h"

#include <cwchar>

namespace exarc {

// Tracks which group of linked names each archive path belongs to and where the group's data was
// written. RecordFile and RecordOtherEntry keep a path in either group_of or not_a_file, the later
// call winning, and FreshPlace finds a group's first place not since overwritten.
std::string PathKey(const char* bytes, const wchar_t* wide) {
  if (bytes != nullptr)
    return std::string("b") + bytes;
  std::string key = "w";
  if (wide != nullptr) {
    // Each wide character as its value in decimal, so that no two paths share a key.
    for (const wchar_t* c = wide; *c != 0; ++c)
      key += std::to_string(static_cast<unsigned long>(*c)) + ",";
  }
  // L"ab" gives "w97,98,"; two null pointers give a bare "w".
  return key;
}

std::optional<size_t> GroupOf(const HardLinks& links, const std::string& path) {
  auto found = links.group_of.find(path);
  if (found == links.group_of.end())
    return std::nullopt;
  return found->second;
}

bool NamesOtherEntry(const HardLinks& links, const std::string& path) {
  return links.not_a_file.count(path) != 0;
}

void RecordOtherEntry(HardLinks& links, const std::string& path) {
  // Only the path leaves; the group keeps its places.
  links.group_of.erase(path);
  links.not_a_file.insert(path);
}

void RecordFile(HardLinks& links, const std::string& path, std::optional<size_t> group,
                FilePlace place, bool carried) {
  if (!group) {
    group = links.groups.size();
    links.groups.emplace_back();
  }
  links.not_a_file.erase(path);
  links.group_of[path] = *group;
  // Must precede the std::move below, which empties the name.
  if (place.directory == links.work_directory)
    links.owner[place.name] = place.index;
  LinkGroup& names = links.groups[*group];
  // Taken before the push, so the size is the new place's index: with two places held, both become
  // 2 and FreshPlace passes over the earlier ones.
  if (carried)
    names.fresh = names.cursor = names.places.size();
  names.places.push_back(std::move(place));
}

bool IsCurrent(const HardLinks& links, const FilePlace& place) {
  if (place.directory != links.work_directory)
    return true;
  auto found = links.owner.find(place.name);
  return found != links.owner.end() && found->second == place.index;
}

const FilePlace* FreshPlace(HardLinks& links, size_t group) {
  LinkGroup& names = links.groups[group];
  // The cursor never moves back, so places skipped once are not checked again.
  while (names.cursor < names.places.size() && !IsCurrent(links, names.places[names.cursor]))
    ++names.cursor;
  return names.cursor < names.places.size() ? &names.places[names.cursor] : nullptr;
}

}  // namespace exarc
