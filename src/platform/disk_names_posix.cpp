// Names on POSIX: UTF-8 first, the raw Windows-1251 bytes where only those exist.
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "platform/cp1251.h"
#include "platform/disk_names.h"
#include "platform/path.h"

namespace {

bool IsAscii(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  }
  return true;
}

// Whether an entry of that name is there; a link counts as the name it is, whether or
// not it leads anywhere.
bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

NameForm Joined(NameForm sofar, NameForm name) {
  if (sofar == NameForm::kPlain || sofar == name)
    return name;
  return NameForm::kMixed;
}

// Appends the names of configured to found.path, each in its on-disk form. Once a name
// is in neither form, nothing below it can be there, and the rest is taken in UTF-8
// without looking.
void AppendNames(DiskPath& found, std::string_view configured) {
  bool looking = true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(configured.find(kPathSeparator, start), configured.size());
    const std::string_view name = configured.substr(start, end - start);
    if (IsAscii(name)) {
      found.path += name;
    } else {
      const std::string utf8 = Utf8FromCp1251(name);
      NameForm form = NameForm::kUtf8;
      if (looking && !EntryExists(found.path + utf8)) {
        std::string raw = found.path;
        raw += name;
        if (EntryExists(raw))
          form = NameForm::kWindows1251;
        else
          looking = false;
      }
      found.path += form == NameForm::kUtf8 ? utf8 : std::string(name);
      found.form = Joined(found.form, form);
    }
    if (end == configured.size())
      return;
    found.path += kPathSeparator;
    start = end + 1;
  }
}

}  // namespace

DiskPath FindOnDisk(std::string_view configuredPath) {
  DiskPath found;
  found.path.reserve(configuredPath.size() * 2);
  AppendNames(found, configuredPath);
  return found;
}

DiskPath FindOnDiskUnder(std::string_view diskDirectory, std::string_view configuredName) {
  DiskPath found;
  found.path = JoinPath(diskDirectory, "");
  AppendNames(found, configuredName);
  return found;
}

std::string ShownPath(std::string_view diskPath) {
  std::string shown;
  shown.reserve(diskPath.size());
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(diskPath.find(kPathSeparator, start), diskPath.size());
    const std::string_view name = diskPath.substr(start, end - start);
    std::optional<std::string> converted;
    if (!IsAscii(name))
      converted = Cp1251FromUtf8(name);
    shown += converted ? std::string_view(*converted) : name;
    if (end == diskPath.size())
      return shown;
    shown += kPathSeparator;
    start = end + 1;
  }
}
