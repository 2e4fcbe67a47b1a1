// How likely a Windows-1251 text is to be Russian.
#include "exarc/russian_text.h"

namespace exarc {

namespace {

#include "exarc/russian_letter_pairs.inc"

constexpr int kBoundary = 0;  // index of the word boundary in the letter-pair table

// Prices in hundredths of a nat, chosen on the held-out words (russian_words_held_out.txt)
// and on Japanese names in CP932 and EUC-JP (the tests of name_pages.h print how each
// fares): every held-out word, short ones too, stays plausible in its page.
constexpr long kSignPrice = -800;           // a sign that Russian names carry: "№", «», —
constexpr long kForeignPrice = -1200;       // any other character above ASCII: Ђ, ‚, Ѕ, ¤, ...
constexpr long kCaseBreakPrice = -400;      // a capital after a small letter in one word
constexpr long kAlphabetBreakPrice = -600;  // a Latin letter or a rare sign beside it
// Plausible: at least about as likely as random bytes above ASCII (log 1/128 is -485
// each), with slack for short words, whose boundaries weigh most ("Ёж" is -1640).
constexpr long kFloorPerByte = -500;
constexpr long kSlack = 700;

struct Letter {
  int index;  // 1 + the place in "абвгдежзийклмнопрстуфхцчшщъыьэюя"; 0: not a letter
  bool capital;
};

// "ё" is read as "е", as the table counts it.
Letter LetterOf(unsigned char c) {
  if (c == 0xB8 || c == 0xA8)
    return {6, c == 0xA8};
  if (c >= 0xC0)
    return {(c & 0x1F) + 1, c < 0xE0};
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
  return {likelihood, likelihood >= kFloorPerByte * above_ascii - kSlack};
}

}  // namespace exarc
