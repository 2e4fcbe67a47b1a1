// The code page of one archive's stored names (those the format does not mark as
// Unicode and that are not valid UTF-8): CP866, Windows-1251 or KOI8-R, whichever reads
// all of them together as the likelier Russian text (russian_text.h).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace exarc {

enum class CodePage { kCp866, kCp1251, kKoi8r };
constexpr size_t kCodePageCount = 3;

// One stored name read in each page.
struct PageReadings {
  std::array<long, kCodePageCount> likelihood{};
  // A page in which a byte has no Windows-1251 form: 0x98 in Windows-1251 itself, box
  // drawing and some signs in CP866 and KOI8-R.
  std::array<bool, kCodePageCount> no_cp1251_form{};
  bool plausible_in_some_page = false;
};

// The tally over all the stored names of one archive.
struct PageTally {
  std::array<long, kCodePageCount> likelihood{};
  std::array<bool, kCodePageCount> ruled_out{};
};

PageReadings ReadInEachPage(std::string_view bytes);

void CountStoredName(const PageReadings& readings, PageTally& tally);

// False once every page leaves some name without a Windows-1251 form.
bool SomePageFits(const PageTally& tally);

// The page of the likeliest reading among those that give every name a Windows-1251
// form; `tie` when it is among the likeliest (CP866, ZIP's convention, unless another
// reads clearly likelier), then Windows-1251, CP866. nullopt when no page fits.
std::optional<CodePage> ElectedPage(const PageTally& tally, CodePage tie);

// The Windows-1251 form of stored bytes read in `page`; nullopt when a byte has none.
std::optional<std::string> Cp1251FromStored(std::string_view bytes, CodePage page);

}  // namespace exarc
