// How likely a Windows-1251 text is to be Russian.
#include "exarc/russian_text.h"

#include <algorithm>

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
// An abbreviation or a word too short for its pairs to tell: at most this many capitals,
// or letters of any case; each letter as likely as any other.
constexpr long kAbbreviationLetters = 5;
constexpr long kShortWordLetters = 3;
constexpr long kAnyLetter = -347;  // log 1/32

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

// What stands around an abbreviation in a name: ASCII, "№", quotes, dashes, a no-break
// space.
bool Delimits(unsigned char c) {
  switch (c) {
    case 0xA0:  // no-break space
    case 0xAB:  // «
    case 0xBB:  // »
    case 0xB9:  // №
    case 0x84:  // „
    case 0x93:  // “
    case 0x94:  // ”
    case 0x96:  // –
    case 0x97:  // —
      return true;
    default:
      return c < 0x80;
  }
}

// ASCII that a Russian name hardly has right beside a character above ASCII: Latin
// letters and the rarer signs. Two-byte Japanese encodings put such bytes there.
bool BreaksAlphabet(unsigned char c) {
  return c >= 0x40 && c <= 0x7E && c != '_';
}

}  // namespace

namespace {

// The letter pairs of one word, from the boundary before it to the one after.
struct Word {
  long pairs = 0;
  long letters = 0;
  bool all_capitals = true;
  bool delimited = true;  // begins the text or follows a character that Delimits
};

// What a word adds to the likelihood and to the plausibility: an abbreviation ("УПД",
// "ЦБ", "Ъ") or a short word ("йод", "Спб") between ASCII characters, "№", quotes or
// dashes, or the ends of the text, need not read as a word to be plausible. Beside
// other characters above ASCII (as in the Windows-1251 reading of EUC-JP: "ЗПНУ",
// "ґшАі") it must.
void EndWord(Word& word, int last, bool delimited, long& likelihood, long& plausibility) {
  if (word.letters == 0)
    return;
  word.pairs += kRussianLetterPairs[last][kBoundary];
  likelihood += word.pairs;
  bool abbreviation = word.delimited && delimited &&
                      (word.letters <= kShortWordLetters ||
                       (word.all_capitals && word.letters <= kAbbreviationLetters));
  plausibility += abbreviation ? std::max(word.pairs, kAnyLetter * word.letters) : word.pairs;
  word = Word{};
}

}  // namespace

RussianReading ReadAsRussian(std::string_view cp1251) {
  long likelihood = 0;
  long plausibility = 0;  // the likelihood, abbreviations taken as such
  long others = 0;        // the prices of what is not a letter pair
  long above_ascii = 0;
  Word word;
  int previous = kBoundary;
  bool previous_small = false;
  unsigned char previous_byte = ' ';
  for (unsigned char c : cp1251) {
    bool high = c >= 0x80;
    if (high != (previous_byte >= 0x80) && (BreaksAlphabet(c) || BreaksAlphabet(previous_byte)))
      others += kAlphabetBreakPrice;
    unsigned char before = previous_byte;
    previous_byte = c;
    above_ascii += high;
    Letter letter = LetterOf(c);
    if (letter.index != 0) {
      if (word.letters == 0)
        word.delimited = Delimits(before);
      word.pairs += kRussianLetterPairs[previous][letter.index];
      ++word.letters;
      word.all_capitals = word.all_capitals && letter.capital;
      if (previous != kBoundary && previous_small && letter.capital)
        others += kCaseBreakPrice;
      previous = letter.index;
      previous_small = !letter.capital;
      continue;
    }
    EndWord(word, previous, Delimits(c), likelihood, plausibility);
    previous = kBoundary;
    if (high)
      others += IsSign(c) ? kSignPrice : kForeignPrice;
  }
  EndWord(word, previous, true, likelihood, plausibility);
  return {likelihood + others, plausibility + others >= kFloorPerByte * above_ascii - kSlack};
}

}  // namespace exarc
