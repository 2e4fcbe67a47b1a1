// The names of one archive's entries, decided over the whole archive.
#include "exarc/entry_names.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "exarc/names.h"

namespace exarc {

namespace {

constexpr std::string_view kNoCp1251Form = "an entry name without a Windows-1251 form";
constexpr std::string_view kNotRussian =
    "an entry name that reads as Russian in none of CP866, Windows-1251 and KOI8-R";

// `is_utf8` tells PrintableName how to take the bytes: true for a path that libarchive decoded,
// false for stored bytes whose page is unknown.
NameVerdict Failure(std::string_view path, bool is_utf8, std::string_view reason) {
  return {NameAction::kFail, "", PrintableName(path, is_utf8) + ": " + std::string(reason)};
}

NameVerdict Write(ArchiveNames& names, size_t index, std::string disk_name) {
  // A later entry with the same disk name overwrites the index, so the map names the last one. The
  // key is copied here before the next line moves the string away.
  names.last_writer[disk_name] = index;
  return {NameAction::kWrite, std::move(disk_name), ""};
}

}  // namespace

NameVerdict NameEntry(ArchiveNames& names, size_t index, NameReading reading) {
  if (reading.bytes == nullptr)
    return Failure("?", false, "an entry name that cannot be read");
  std::string_view path = reading.bytes;
  if (reading.wide != nullptr) {
    std::wstring_view bare = BareName(std::wstring_view(reading.wide));
    if (bare.empty() || bare == L"." || bare == L"..")
      return {NameAction::kSkip, "", ""};
    std::optional<std::string> disk_name = Cp1251FromUnicode(bare);
    if (!disk_name)
      return Failure(path, true, kNoCp1251Form);
    return Write(names, index, std::move(*disk_name));
  }
  // Stored bytes: where its directory parts end is known only in its page.
  PageReadings readings = ReadInEachPage(path);
  // The name is counted before the test, so the entry that leaves no page fitting all the stored
  // names so far is the one that fails. The test after that looks at this name alone.
  CountStoredName(readings, names.tally);
  if (!SomePageFits(names.tally))
    return Failure(path, false, kNoCp1251Form);
  if (!readings.plausible_in_some_page)
    return Failure(path, false, kNotRussian);
  // The path is copied because NameReading only borrows its bytes, and they are needed again after
  // the last header.
  names.deferred.push_back({index, std::string(path), {}, false});
  return {NameAction::kDefer, "", ""};
}

void NameDeferredEntries(ArchiveNames& names) {
  // Every stored name has a Windows-1251 form in the elected page: NameEntry fails the
  // entry that leaves none.
  CodePage page = ElectedPage(names.tally, names.tie).value_or(names.tie);
  for (DeferredEntry& entry : names.deferred) {
    std::string text = Cp1251FromStored(entry.path, page).value_or("");
    std::string_view bare = BareName(std::string_view(text));
    if (IsPlaceholderName(bare))
      continue;
    entry.disk_name = std::string(bare);
    size_t& last = names.last_writer[entry.disk_name];
    // The map may already hold a higher index from an entry named at once. If deferred entries 2
    // and 5 share a name with entry 7, it stays 7 and neither is written; without entry 7, only 5
    // is.
    last = std::max(last, entry.index);
  }
  // This needs a second pass, as the last writer of a name is known only when all the deferred
  // entries have been entered.
  for (DeferredEntry& entry : names.deferred)
    entry.write = !entry.disk_name.empty() && names.last_writer[entry.disk_name] == entry.index;
}

}  // namespace exarc
