// Tests of the entry-name conversions: bare names, Unicode and Windows-1251 forms.
#include "exarc/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace exarc {
namespace {

// "Отчёт" in the three forms it meets here.
const std::string kReportCp1251 = "\xCE\xF2\xF7\xB8\xF2";
// ё is the letter to watch: its Windows-1251 byte, 0xB8, lies apart from the run а-я at 0xE0-0xFF.
const std::wstring kReportWide = L"\u041E\u0442\u0447\u0451\u0442";
const std::string kReportUtf8 = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82";

TEST(ExarcNames, BareNameDropsEveryDirectoryPart) {
  struct Case {
    std::wstring path;
    std::wstring bare;
  };
  // Dots are not resolved: "dir/.." gives ".." and "dir/" gives an empty name, both of which
  // IsPlaceholderName then catches.
  const std::vector<Case> cases = {
      {L"1CV77.DAT", L"1CV77.DAT"},
      {L"../x", L"x"},
      {L"/abs/dir/x", L"x"},
      {L"C:\\W\\x", L"x"},
      {L"sub\\..\\..\\x", L"x"},
      {L"a/b\\c/d", L"d"},
      {L"dir/", L""},
      {L"dir/..", L".."},
      {L"./.", L"."},
      {L"\\\\server\\share\\y", L"y"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BareName(c.path), c.bare);
}

TEST(ExarcNames, BareNameOfStoredBytes) {
  EXPECT_EQ(BareName(std::string_view("dir\\sub/\xCE\xF2.txt")), "\xCE\xF2.txt");
  EXPECT_EQ(BareName(std::string_view("plain")), "plain");
  EXPECT_EQ(BareName(std::string_view("dir/")), "");
}

TEST(ExarcNames, PlaceholderNames) {
  EXPECT_TRUE(IsPlaceholderName(""));
  EXPECT_TRUE(IsPlaceholderName("."));
  EXPECT_TRUE(IsPlaceholderName(".."));
  // Only exact matches count; a longer run of dots or a leading dot is an ordinary file name.
  EXPECT_FALSE(IsPlaceholderName("..."));
  EXPECT_FALSE(IsPlaceholderName(".profile"));
}

TEST(ExarcNames, Cp1251FromUnicode) {
  EXPECT_EQ(Cp1251FromUnicode(kReportWide + L".txt"), kReportCp1251 + ".txt");
  // Signs outside the alphabet convert too, each to a single byte: № to 0xB9 and € to 0x88.
  EXPECT_EQ(Cp1251FromUnicode(L"\u2116 5 \u00AB\u20AC\u00BB"), "\xB9 5 \xAB\x88\xBB");
  // The expected literal is in two pieces because a hex escape takes every hex digit after it:
  // "\xA71" would be read as one escape.
  EXPECT_EQ(Cp1251FromUnicode(L"\u00A71.txt"),
            "\xA7"
            "1.txt");
  // One character without a form fails the whole name; é is not replaced by a plain e.
  EXPECT_EQ(Cp1251FromUnicode(L"caf\u00E9"), std::nullopt);
  EXPECT_EQ(Cp1251FromUnicode(L"\u65E5\u672C.txt"), std::nullopt);
}

// Error lines stay one line of text whatever the name holds.
TEST(ExarcNames, PrintableName) {
  EXPECT_EQ(PrintableName("\xE6\x97\xA5.txt", true), "\xE6\x97\xA5.txt");
  EXPECT_EQ(PrintableName("z\x98.txt", false), "z\\x98.txt");
  // Control bytes are escaped even in UTF-8 names, so the newline comes out as the four characters
  // \x0A.
  EXPECT_EQ(PrintableName("a\nb\x7F", true), "a\\x0Ab\\x7F");
}

TEST(ExarcNames, Utf8FromCp1251) {
  // Nine bytes become fourteen: each of the five Cyrillic letters takes two in UTF-8, while ".txt"
  // is unchanged.
  EXPECT_EQ(Utf8FromCp1251(kReportCp1251 + ".txt"), kReportUtf8 + ".txt");
  EXPECT_EQ(Utf8FromCp1251("1CV77.DAT"), "1CV77.DAT");
  // 0x98 is the one byte Windows-1251 leaves undefined.
  EXPECT_EQ(Utf8FromCp1251("a\x98"), std::nullopt);
}

}  // namespace
}  // namespace exarc
