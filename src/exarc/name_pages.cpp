// The code page of one archive's stored names.
#include "exarc/name_pages.h"

#include "exarc/names.h"
#include "exarc/russian_text.h"

namespace exarc {

namespace {

constexpr int kNoForm = -1;
using ByteMap = std::array<int, 256>;  // a byte's Windows-1251 form, or kNoForm

ByteMap MakeByteMap(const char* page) {
  ByteMap map{};
  for (int byte = 0; byte < 256; ++byte) {
    std::optional<std::string> form =
        ConvertText("CP1251", page, std::string(1, static_cast<char>(byte)));
    map[byte] = form && form->size() == 1 ? static_cast<unsigned char>((*form)[0]) : kNoForm;
  }
  return map;
}

const ByteMap& ByteMapOf(CodePage page) {
  static const std::array<ByteMap, kCodePageCount> maps = {
      MakeByteMap("CP866"), MakeByteMap("CP1251"), MakeByteMap("KOI8-R")};
  return maps[static_cast<size_t>(page)];
}

constexpr CodePage kPages[] = {CodePage::kCp866, CodePage::kCp1251, CodePage::kKoi8r};

// How much likelier (in hundredths of a nat: a factor of 150) another page must read
// than CP866 to be elected over it in ZIP, whose flagless names are CP866 by the
// format's convention. Short names tell little: CP866 "сыр" reads a little likelier
// as Windows-1251 "бла". Windows-1251 in tar is no convention, only the tie.
constexpr long kZipConventionMargin = 500;

}  // namespace

PageReadings ReadInEachPage(std::string_view bytes) {
  PageReadings readings;
  for (CodePage page : kPages) {
    size_t p = static_cast<size_t>(page);
    std::optional<std::string> text = Cp1251FromStored(bytes, page);
    readings.no_cp1251_form[p] = !text.has_value();
    if (!text)
      continue;
    RussianReading reading = ReadAsRussian(*text);
    readings.likelihood[p] = reading.likelihood;
    readings.plausible_in_some_page = readings.plausible_in_some_page || reading.plausible;
  }
  return readings;
}

void CountStoredName(const PageReadings& readings, PageTally& tally) {
  for (size_t p = 0; p < kCodePageCount; ++p) {
    tally.likelihood[p] += readings.likelihood[p];
    tally.ruled_out[p] = tally.ruled_out[p] || readings.no_cp1251_form[p];
  }
}

bool SomePageFits(const PageTally& tally) {
  return !(tally.ruled_out[0] && tally.ruled_out[1] && tally.ruled_out[2]);
}

std::optional<CodePage> ElectedPage(const PageTally& tally, CodePage tie) {
  const CodePage order[] = {tie, CodePage::kCp1251, CodePage::kCp866, CodePage::kKoi8r};
  std::optional<CodePage> elected;
  long best = 0;
  for (CodePage page : order) {
    size_t p = static_cast<size_t>(page);
    long likelihood =
        tally.likelihood[p] + (page == tie && tie == CodePage::kCp866 ? kZipConventionMargin : 0);
    if (!tally.ruled_out[p] && (!elected || likelihood > best)) {
      elected = page;
      best = likelihood;
    }
  }
  return elected;
}

std::optional<std::string> Cp1251FromStored(std::string_view bytes, CodePage page) {
  const ByteMap& map = ByteMapOf(page);
  std::string text;
  text.reserve(bytes.size());
  for (unsigned char byte : bytes) {
    if (map[byte] == kNoForm)
      return std::nullopt;
    text.push_back(static_cast<char>(map[byte]));
  }
  return text;
}

}  // namespace exarc
