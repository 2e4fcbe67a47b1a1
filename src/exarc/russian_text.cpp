// How likely a Windows-1251 text is to be Russian.
#include "exarc/russian_text.h"

namespace exarc {

namespace {

#include "exarc/russian_letter_pairs.inc"

constexpr int kBoundary = 0;  // index of the word boundary in the letter-pair table

// Prices in hundredths of a nat, chosen on the held-out words (russian_words_held_out.txt)
// and on Japanese names in CP932 and EUC-JP: see the tests of name_pages.h.
constexpr long kSignPrice = -600;           // a sign that Russian names carry: "№", «», —
constexpr long kForeignPrice = -1000;       // any other character above ASCII: Ђ, ‚, Ѕ, ¤, ...
constexpr long kCaseBreakPrice = -400;      // a capital after a small letter in one word
constexpr long kAlphabetBreakPrice = -600;  // a Latin letter or a rare sign beside it
constexpr long kRandomByte = -485;          // log 1/128: a byte above ASCII at random
constexpr long kSlack = 400;

struct Letter {
  int index;  // 1 + the place in "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"; 0: not a letter
  bool capital;
};

Letter LetterOf(unsigned char c) {
  if (c == 0xB8 || c == 0xA8)
    return {7, c == 0xA8};  // ё, Ё
  if (c >= 0xC0) {
    int small = c >= 0xE0 ? c - 0xE0 : c - 0xC0;  // а is 0 ... я is 31
    return {small < 6 ? small + 1 : small + 2, c < 0xE0};
  }
  return {0, false};
}

bool IsSign(unsigned char c) {
  switch (c) {
    case 0xA0:  // no-break space
    case 0xA7:  // §
    case 0xA9:  // ©
    case 0xAB:  // «
    case 0xBB:  // »
    case 0xAD:  // soft hyphen
    case 0xB0:  // °
    case 0xB1:  // ±
    case 0xB7:  // ·
    case 0xB9:  // №
    case 0x84:  // „
    case 0x85:  // …
    case 0x91:  // ‘
    case 0x92:  // ’
    case 0x93:  // “
    case 0x94:  // ”
    case 0x96:  // –
    case 0x97:  // —
      return true;
    default:
      return false;
  }
}

// ASCII that a Russian name hardly has right beside a character above ASCII: Latin
// letters and the rarer signs. Two-byte Japanese encodings put such bytes there.
bool BreaksAlphabet(unsigned char c) {
  return c >= 0x40 && c <= 0x7E && c != '_';
}

}  // namespace

RussianReading ReadAsRussian(std::string_view cp1251) {
  long likelihood = 0;
  long above_ascii = 0;
  int previous = kBoundary;
  bool previous_small = false;
  unsigned char previous_byte = ' ';
  for (unsigned char c : cp1251) {
    bool high = c >= 0x80;
    if (high != (previous_byte >= 0x80) && (BreaksAlphabet(c) || BreaksAlphabet(previous_byte)))
      likelihood += kAlphabetBreakPrice;
    previous_byte = c;
    above_ascii += high;
    Letter letter = LetterOf(c);
    if (letter.index != 0) {
      likelihood += kRussianLetterPairs[previous][letter.index];
      if (previous != kBoundary && previous_small && letter.capital)
        likelihood += kCaseBreakPrice;
      previous = letter.index;
      previous_small = !letter.capital;
      continue;
    }
    if (previous != kBoundary)
      likelihood += kRussianLetterPairs[previous][kBoundary];
    previous = kBoundary;
    if (high)
      likelihood += IsSign(c) ? kSignPrice : kForeignPrice;
  }
  if (previous != kBoundary)
    likelihood += kRussianLetterPairs[previous][kBoundary];
  return {likelihood, likelihood >= kRandomByte * above_ascii - kSlack};
}

}  // namespace exarc
