// The names of one archive's entries, decided over the whole archive.
#include "exarc/entry_names.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "exarc/names.h"

namespace exarc {

namespace {

constexpr std::string_view kNoCp1251Form = "an entry name without a Windows-1251 form";

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The bytes an unmarked name has in the second reading, where each comes as the code
// point of the same value; libarchive keeps the bytes themselves of a pax path record
// that is not UTF-8. nullopt for a name with a character above U+00FF, which only a
// name marked as Unicode has.
std::optional<std::string> StoredBytes(NameReading reading) {
  if (reading.wide == nullptr) {
    if (reading.bytes == nullptr)
      return std::nullopt;
    return std::string(BareName(std::string_view(reading.bytes)));
  }
  std::string bytes;
  for (wchar_t c : BareName(std::wstring_view(reading.wide))) {
    if (static_cast<unsigned long>(c) > 0xFF)
      return std::nullopt;
    bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

NameVerdict Failure(std::string_view path, bool is_utf8, std::string_view reason) {
  return {NameAction::kFail, "", PrintableName(path, is_utf8) + ": " + std::string(reason)};
}

NameVerdict Write(ArchiveNames& names, size_t index, std::string disk_name) {
  names.last_writer[disk_name] = index;
  return {NameAction::kWrite, std::move(disk_name), ""};
}

}  // namespace

NameVerdict NameAtFirstReading(ArchiveNames& names, size_t index, NameReading reading) {
  if (reading.bytes == nullptr)
    return Failure("?", false, "an entry name that cannot be read");
  std::string_view path = reading.bytes;
  std::string_view bare = BareName(path);
  if (IsPlaceholderName(bare))
    return {NameAction::kSkip, "", ""};
  if (IsAscii(bare))
    return Write(names, index, std::string(bare));

  DeferredEntry entry{index, std::string(path), std::string(bare), {}, {}, false};
  if (reading.wide != nullptr) {
    std::wstring_view unicode = BareName(std::wstring_view(reading.wide));
    // Rules 1 and 2 give the same name.
    if (std::optional<std::string> disk_name = Cp1251FromUnicode(unicode))
      return Write(names, index, std::move(*disk_name));
    if (names.all_unicode)
      return Failure(path, true, kNoCp1251Form);
    // Marked (rule 1: no form) or stored bytes that happen to be UTF-8 (rule 3).
    entry.unicode = unicode;
  }
  CountStoredName(entry.stored, names.vote);
  if (IsSettled(names.vote) && entry.unicode.empty()) {
    std::optional<CodePage> page = ElectedPage(names.vote, names.tie);
    std::optional<std::string> disk_name =
        page ? Cp1251FromStored(entry.stored, *page) : std::nullopt;
    if (!disk_name)
      return Failure(path, false, kNoCp1251Form);
    return Write(names, index, std::move(*disk_name));
  }
  names.deferred.push_back(std::move(entry));
  return {NameAction::kDefer, "", ""};
}

bool ElectDeferredNames(ArchiveNames& names, std::string& problem) {
  std::optional<CodePage> page = ElectedPage(names.vote, names.tie);
  for (DeferredEntry& entry : names.deferred) {
    std::optional<std::string> disk_name =
        page ? Cp1251FromStored(entry.stored, *page) : std::nullopt;
    if (!disk_name) {
      problem =
          PrintableName(entry.path, !entry.unicode.empty()) + ": " + std::string(kNoCp1251Form);
      return false;
    }
    entry.disk_name = std::move(*disk_name);
    size_t& last = names.last_writer[entry.disk_name];
    last = std::max(last, entry.index);
  }
  for (DeferredEntry& entry : names.deferred)
    entry.write = names.last_writer[entry.disk_name] == entry.index;
  return true;
}

bool ConfirmStoredName(const DeferredEntry& entry, NameReading second, std::string& problem) {
  if (StoredBytes(second) == entry.stored)
    return true;
  // Marked as Unicode: by a flag or a pax record, which the second reading decodes the
  // same, or by ZIP's Unicode path field, which only the first reading takes.
  problem = PrintableName(entry.path, !entry.unicode.empty()) + ": " + std::string(kNoCp1251Form);
  return false;
}

}  // namespace exarc
