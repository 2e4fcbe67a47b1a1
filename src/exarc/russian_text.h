// How likely a Windows-1251 text is to be Russian: the reading by which the code page of
// an archive's stored names is decided (name_pages.h).
#pragma once

#include <string_view>

namespace exarc {

struct RussianReading {
  // log P of the text's non-ASCII characters and the word boundaries around its letters,
  // in hundredths of a nat: the letter pairs of Russian words (russian_letter_pairs.inc),
  // a price for each other character above ASCII and for a case or alphabet change
  // inside a word. Comparable between readings of the same bytes.
  long likelihood = 0;
  // About as likely as random bytes above ASCII or likelier, with slack for short words:
  // false for text that Russian (words, "№", «quotes», dashes) hardly ever is.
  bool plausible = true;
};

RussianReading ReadAsRussian(std::string_view cp1251);

}  // namespace exarc
