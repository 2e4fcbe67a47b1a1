// Tests of the code-page decision: its Windows-1251 forms against iconv's tables, the
// election over an archive's names, and how often it is right on Russian words the
// letter-pair table was not made from, and refuses Japanese names.
#include "exarc/name_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "exarc/names.h"

namespace exarc {
namespace {

constexpr CodePage kPages[] = {CodePage::kCp866, CodePage::kCp1251, CodePage::kKoi8r};
const char* const kIconvNames[] = {"CP866", "CP1251", "KOI8-R"};

const char* IconvName(CodePage page) {
  return kIconvNames[static_cast<size_t>(page)];
}

std::string Encoded(const char* encoding, const std::string& utf8) {
  return ConvertText(encoding, "UTF-8", utf8).value_or("");
}

std::optional<CodePage> Elect(const std::vector<std::string>& names, CodePage tie) {
  PageTally tally;
  for (const std::string& name : names)
    CountStoredName(ReadInEachPage(name), tally);
  return ElectedPage(tally, tie);
}

// A byte rules out exactly the pages that give it no Windows-1251 form.
TEST(ExarcNamePages, Cp1251FormsAreIconvs) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    std::string name(1, static_cast<char>(byte));
    PageReadings readings = ReadInEachPage(name);
    for (CodePage page : kPages) {
      std::optional<std::string> form = ConvertText("CP1251", IconvName(page), name);
      EXPECT_EQ(readings.no_cp1251_form[static_cast<size_t>(page)], !form.has_value());
      EXPECT_EQ(Cp1251FromStored(name, page), form);
    }
  }
}

TEST(ExarcNamePages, OneElectionOverAllStoredNames) {
  struct Case {
    const char* what;
    const char* encoding;
    std::vector<std::string> names;  // UTF-8
    CodePage tie;
    std::optional<CodePage> elected;
  };
  const CodePage zip = CodePage::kCp866, tar = CodePage::kCp1251;
  const std::vector<Case> cases = {
      {"Windows-1251 lower-case words in ZIP",
       "CP1251",
       {"при", "дом.txt"},
       zip,
       CodePage::kCp1251},
      {"one short Windows-1251 word in ZIP", "CP1251", {"дом.txt"}, zip, CodePage::kCp1251},
      {"CP866 words of р-я only", "CP866", {"ты.txt", "сыр.txt"}, zip, CodePage::kCp866},
      {"CP866 in tar", "CP866", {"Привет.txt", "ты"}, tar, CodePage::kCp866},
      {"KOI8-R capitals", "KOI8-R", {"ПРИВЕТ"}, zip, CodePage::kKoi8r},
      {"KOI8-R in tar", "KOI8-R", {"Отчёт за май.txt", "дом"}, tar, CodePage::kKoi8r},
      {"Windows-1251 in tar", "CP1251", {"Счёт №5.txt", "ты.txt"}, tar, CodePage::kCp1251},
      {"no stored name, ZIP", "CP866", {}, zip, CodePage::kCp866},
      {"no stored name, tar", "CP866", {}, tar, CodePage::kCp1251},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const std::string& name : c.names)
      names.push_back(Encoded(c.encoding, name));
    EXPECT_EQ(Elect(names, c.tie), c.elected) << c.what;
  }
  // 0x98 has no Windows-1251 form; with a CP866 box-drawing byte no page is left.
  EXPECT_EQ(Elect({"\x98\xE2\xEB"}, tar), CodePage::kCp866);
  EXPECT_EQ(Elect({"\x98", "\xC9\xF2"}, tar), std::nullopt);
}

std::vector<std::string> HeldOutWords() {
  std::ifstream file(EXARC_HELD_OUT_WORDS);
  std::vector<std::string> words;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line[0] != '#')
      words.push_back(line);
  }
  return words;
}

// Lines converted by iconv in one call.
std::vector<std::string> ConvertedLines(const char* to, const char* from,
                                        const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  std::optional<std::string> converted = ConvertText(to, from, text);
  EXPECT_TRUE(converted.has_value()) << from << " to " << to;
  std::vector<std::string> result;
  size_t start = 0;
  for (size_t end; converted && (end = converted->find('\n', start)) != std::string::npos;
       start = end + 1)
    result.push_back(converted->substr(start, end - start));
  return result;
}

// A Windows-1251 word in small letters, with a capital, or in capitals.
std::string InCase(std::string word, int which) {
  for (size_t i = 0; i < word.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(word[i]);
    bool capital = which == 2 || (which == 1 && i == 0);
    if (c == 0xB8 || c == 0xA8)
      word[i] = static_cast<char>(capital ? 0xA8 : 0xB8);
    else if (c >= 0xC0)
      word[i] = static_cast<char>(capital ? (c & ~0x20) : (c | 0x20));
  }
  return word;
}

struct Share {
  long right = 0;
  long total = 0;
  double Percent() const { return total == 0 ? 0 : 100.0 * right / total; }
};

// Each name alone in its archive, the hardest case: the share of archives whose page is
// elected right, with ZIP's tie (CP866) and tar's (Windows-1251). The names are
// written in each page by iconv.
TEST(ExarcNamePages, RightOnHeldOutRussianWords) {
  const std::vector<std::string> words = ConvertedLines("CP1251", "UTF-8", HeldOutWords());
  ASSERT_GE(words.size(), 5000u);
  std::vector<std::string> single, phrases;
  std::vector<bool> is_short;
  for (const std::string& word : words) {
    for (int which = 0; which < 3; ++which) {
      single.push_back(InCase(word, which));
      is_short.push_back(word.size() <= 5);
    }
  }
  std::mt19937 random(20);
  for (int i = 0; i < 3000; ++i) {
    int which = static_cast<int>(random() % 3);
    std::string phrase = InCase(words[random() % words.size()], which);
    for (size_t more = 1 + random() % 2; more > 0; --more)
      phrase += (random() % 2 ? " " : "_") + InCase(words[random() % words.size()], which);
    phrases.push_back(phrase);
  }
  for (CodePage page : kPages) {
    const std::vector<std::string> page_single = ConvertedLines(IconvName(page), "CP1251", single);
    const std::vector<std::string> page_phrases =
        ConvertedLines(IconvName(page), "CP1251", phrases);
    ASSERT_EQ(page_single.size(), single.size());
    ASSERT_EQ(page_phrases.size(), phrases.size());
    for (CodePage tie : {CodePage::kCp866, CodePage::kCp1251}) {
      Share short_words, two_or_more, plausible;
      for (size_t i = 0; i < page_single.size(); ++i) {
        plausible.right += ReadInEachPage(page_single[i]).plausible_in_some_page;
        ++plausible.total;
        if (is_short[i]) {
          short_words.right += Elect({page_single[i] + ".txt"}, tie) == page;
          ++short_words.total;
        }
      }
      for (const std::string& phrase : page_phrases) {
        two_or_more.right += Elect({phrase + ".txt"}, tie) == page;
        ++two_or_more.total;
      }
      std::printf(
          "%-6s tie %-6s: two or three words %.2f %% of %ld, single words of five "
          "letters or less %.2f %% of %ld; read as Russian %.3f %% of %ld words\n",
          IconvName(page), IconvName(tie), two_or_more.Percent(), two_or_more.total,
          short_words.Percent(), short_words.total, plausible.Percent(), plausible.total);
      EXPECT_GE(two_or_more.Percent(), 99.0);
      EXPECT_GE(short_words.Percent(), 90.0);
      EXPECT_GE(plausible.Percent(), 99.9);
    }
  }
}

// A name that reads as Russian in no page fails the unpacking: abbreviations and short
// words, whose letter pairs may be rare, must not, in any page.
TEST(ExarcNamePages, AbbreviationsAndShortWordsReadAsRussian) {
  const char* const names[] = {"УПД.pdf",
                               "ЦБ",
                               "ЭЦП – УПД.xml",
                               "ЧП",
                               "ЮГ.txt",
                               "ЯМЗ",
                               "ЙОД",
                               "йод",
                               "Спб",
                               "ъ",
                               "ы.txt",
                               "Ёж.txt",
                               "КС-2",
                               "ЕФС-1.xml",
                               "2-НДФЛ",
                               "«УПД»",
                               "УПД№5",
                               "ТОРГ-12",
                               "Счёт-фактура №15.xls",
                               "г.Москва",
                               "ПБОЮЛ",
                               "ОКВЭД",
                               "Акт сверки ООО «Ромашка».doc"};
  for (const char* name : names) {
    for (CodePage page : kPages)
      EXPECT_TRUE(ReadInEachPage(Encoded(IconvName(page), name)).plausible_in_some_page)
          << name << " in " << IconvName(page);
  }
}

// Japanese names of one to five kanji or kana: the share that reads as Russian in no
// page and is refused, by length. One or two characters are often Cyrillic letters that
// could be an abbreviation ("ГЛ", "ЗПНУ").
TEST(ExarcNamePages, JapaneseNamesAreRefused) {
  std::vector<std::string> kanji, kana;
  for (int lead = 0xB0; lead <= 0xCF; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
      if (std::optional<std::string> utf8 = ConvertText("UTF-8", "EUC-JP", {pair, 2}))
        kanji.push_back(*utf8);
    }
  }
  for (char32_t c = U'\u3041'; c <= U'\u3093'; ++c)
    kana.push_back(
        ConvertText("UTF-8", "UTF-32LE", {reinterpret_cast<const char*>(&c), 4}).value_or(""));
  ASSERT_GT(kanji.size(), 2900u);
  std::mt19937 random(932);
  for (const char* encoding : {"CP932", "EUC-JP"}) {
    Share by_length[6];
    for (int i = 0; i < 3000; ++i) {
      size_t length = 1 + random() % 5;
      const std::vector<std::string>& pool = random() % 3 ? kanji : kana;
      std::string name;
      for (size_t k = 0; k < length; ++k)
        name += pool[random() % pool.size()];
      by_length[length].right +=
          !ReadInEachPage(Encoded(encoding, name) + ".txt").plausible_in_some_page;
      ++by_length[length].total;
    }
    std::printf("%-6s refused:", encoding);
    for (size_t length = 1; length <= 5; ++length)
      std::printf(" %zu characters %.1f %%;", length, by_length[length].Percent());
    std::printf("\n");
    EXPECT_GE(by_length[1].Percent(), 30.0);
    EXPECT_GE(by_length[2].Percent(), 75.0);
    EXPECT_GE(by_length[3].Percent(), 88.0);
    for (size_t length = 4; length <= 5; ++length)
      EXPECT_GE(by_length[length].Percent(), 97.0);
  }
}

}  // namespace
}  // namespace exarc
