// The data-file warnings' decisions: which warnings a base's facts give, in which order,
// and the encoding verdict from the first bytes of a file.
#include "base/data_file_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/messages.h"
#include "platform/cp1251.h"

namespace {

std::string Text(std::string_view piece) {
  return std::string(piece);
}

TEST(DataFileWarnings, EachFactItsWarningInOrder) {
  const std::string path = "/in/TEMP0/1CV77.DAT";
  const std::string utf8 = Text(msg::kWarnDataUtf8) + path + ")";
  const std::string utf16 = Text(msg::kWarnDataUtf16) + path + ")";
  const std::string noDocuments = Text(msg::kWarnNoDocumentsGroup) + path + ")";
  const std::string noCatalogs = Text(msg::kWarnNoCatalogsGroup) + path + ")";
  const std::string second = Text(msg::kWarnSecondDataFile) + "1cv77chs.dat" +
                             Text(msg::kWarnSecondDataFileUnfiltered) + path + ")";
  using E = TextEncoding;
  struct Case {
    const char* name;
    std::string rules;  // of base B1, and of another base
    DataFileFacts facts;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"nothing to say", "B1,1,Inv,1\r\nB1,2,214,1\r\n", {path, "", true, true}, {}},
      {"no group, no rule of its kinds", "B1,2,214,1\r\n", {path, "", false, true}, {}},
      {"no Documents, a document rule", "B1,1,Inv,1\r\n", {path, "", false, false}, {noDocuments}},
      {"no Documents, a row rule", "B1,3,Goods,1\r\n", {path, "", false, true}, {noDocuments}},
      {"no References, a catalog rule", "B1,2,214,1\r\n", {path, "", true, false}, {noCatalogs}},
      {"another base's rules do not count",
       "B2,1,Inv,1\r\nB2,2,214,1\r\n",
       {path, "", false, false},
       {}},
      {"nor a rule of another kind", "B1,4,Inv,1\r\n", {path, "", false, false}, {}},
      {"UTF-8", "", {path, "", true, true, E::kUtf8}, {utf8}},
      {"UTF-16", "", {path, "", true, true, E::kUtf16}, {utf16}},
      {"a second data file", "", {path, "1cv77chs.dat", true, true}, {second}},
      {"all at once",
       "B1,1,Inv,1\r\nB1,2,214,1\r\n",
       {path, "1cv77chs.dat", false, false, E::kUtf8},
       {utf8, noDocuments, noCatalogs, second}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataFileWarnings(c.facts, BuildRuleTable(c.rules), "B1"), c.expected) << c.name;
  }
  // The texts name the data file as the log shows it.
  EXPECT_EQ(Utf8FromCp1251(noCatalogs),
            "в файле данных нет группы \"References\": правила базы для элементов справочников "
            "не применены (/in/TEMP0/1CV77.DAT)");
}

TEST(DataFileEncoding, JudgedByTheFirstBytes) {
  const std::string utf8Letter = "\xD0\xA1";  // "С"
  // A letter cut in two by the sample's end, in a longer file or in a first chunk.
  const std::string cut =
      utf8Letter + std::string(kEncodingSampleBytes - 3, 'a') + utf8Letter + "bbb";
  EXPECT_EQ(DataFileEncoding(cut, /*whole=*/true), TextEncoding::kUtf8);
  EXPECT_EQ(DataFileEncoding(cut.substr(0, kEncodingSampleBytes), /*whole=*/false),
            TextEncoding::kUtf8);
  // The same bytes as a whole file end in a lone lead byte: not UTF-8.
  EXPECT_EQ(DataFileEncoding(cut.substr(0, kEncodingSampleBytes), /*whole=*/true),
            TextEncoding::kWindows1251);
  // Windows-1251 text after the sample does not undo a UTF-8 verdict.
  std::string utf8(100, 'a');
  utf8 += utf8Letter + std::string(kEncodingSampleBytes, 'a') + "\xD1\xE5\xE2";
  EXPECT_EQ(DataFileEncoding(utf8, /*whole=*/true), TextEncoding::kUtf8);
}

}  // namespace
