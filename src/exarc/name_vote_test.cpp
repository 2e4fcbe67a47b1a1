// Tests of the code-page vote: its byte classes against iconv's tables, the election.
#include "exarc/name_vote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exarc/names.h"

namespace exarc {
namespace {

// Each byte rules out exactly the pages that give it no Windows-1251 form.
TEST(ExarcNameVote, RuledOutPagesAreThoseWithoutAWindows1251Form) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    std::string name(1, static_cast<char>(byte));
    // A fresh vote for each byte, so that a page ruled out here was ruled out by this byte alone.
    CodePageVote vote;
    CountStoredName(name, vote);
    EXPECT_EQ(vote.cp1251_ruled_out, !ConvertText("UTF-8", "CP1251", name).has_value());
    EXPECT_EQ(vote.cp866_ruled_out, !ConvertText("CP1251", "CP866", name).has_value());
    EXPECT_EQ(Cp1251FromStored(name, CodePage::kCp1251).has_value(), !vote.cp1251_ruled_out);
    EXPECT_EQ(Cp1251FromStored(name, CodePage::kCp866).has_value(), !vote.cp866_ruled_out);
  }
}

TEST(ExarcNameVote, OneElectionOverAllStoredNames) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    CodePage tie;
    std::optional<CodePage> elected;
  };
  // Page 866: "ты", "сыр" (only letters р-я, no telling byte), "Привет", "Ш" (0x98).
  // Windows-1251: "Отчёт", "тест" (0xF2 votes), "ты".
  const std::string you866 = "\xE2\xEB", cheese866 = "\xE1\xEB\xE0";
  const std::string hello866 = "\x8F\xE0\xA8\xA2\xA5\xE2", sha866 = "\x98";
  const std::string report1251 = "\xCE\xF2\xF7\xB8\xF2", test1251 = "\xF2\xE5\xF1\xF2";
  // Where the bytes decide, `tie` is the page that must lose, so falling back on it cannot pass
  // for an election. Ruling out beats votes: in the box drawing case 0xCE rules out page 866
  // although "Привет" is counted twice, and in the 0x98 case one byte outweighs two names in
  // Windows-1251.
  const std::vector<Case> cases = {
      {"no telling byte, ZIP", {you866, cheese866}, CodePage::kCp866, CodePage::kCp866},
      {"no telling byte, tar", {you866, cheese866}, CodePage::kCp1251, CodePage::kCp1251},
      {"a telling name after untelling ones",
       {you866, cheese866, hello866},
       CodePage::kCp1251,
       CodePage::kCp866},
      {"letters 0xF2 and up", {test1251}, CodePage::kCp866, CodePage::kCp1251},
      {"box drawing in page 866",
       {report1251, hello866, hello866},
       CodePage::kCp866,
       CodePage::kCp1251},
      {"0x98", {sha866, test1251, test1251}, CodePage::kCp1251, CodePage::kCp866},
      {"both ruled out", {sha866, report1251}, CodePage::kCp866, std::nullopt},
      {"ASCII only", {"1CV77.DAT"}, CodePage::kCp1251, CodePage::kCp1251},
  };
  for (const Case& c : cases) {
    CodePageVote vote;
    // All names of a case go into one vote, so a telling name also decides the page of the
    // untelling ones.
    for (const std::string& name : c.names)
      CountStoredName(name, vote);
    EXPECT_EQ(ElectedPage(vote, c.tie), c.elected) << c.what;
  }
}

TEST(ExarcNameVote, SettledOnceAPageIsRuledOut) {
  CodePageVote vote;
  CountStoredName("\x8F\xE0\xA8\xA2\xA5\xE2", vote);
  // Each of these bytes is a character in both pages, so they can favour page 866 but cannot
  // exclude the other.
  EXPECT_FALSE(IsSettled(vote));
  CountStoredName("\xCE", vote);
  EXPECT_TRUE(IsSettled(vote));
}

TEST(ExarcNameVote, StoredBytesInEachPage) {
  EXPECT_EQ(Cp1251FromStored("\x8F\xE0\xA8\xA2\xA5\xE2.txt", CodePage::kCp866),
            "\xCF\xF0\xE8\xE2\xE5\xF2.txt");
  // Neither byte keeps its value: 0x98 becomes 0xD8 and 0xFC becomes 0xB9.
  EXPECT_EQ(Cp1251FromStored("\x98\xFC", CodePage::kCp866), "\xD8\xB9");  // "Ш№"
  EXPECT_EQ(Cp1251FromStored("\xCE\xF2\xF7\xB8\xF2", CodePage::kCp1251), "\xCE\xF2\xF7\xB8\xF2");
}

}  // namespace
}  // namespace exarc
