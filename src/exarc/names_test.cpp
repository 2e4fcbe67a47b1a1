// Tests of the entry-name conversions: bare names, code-page votes, Unicode forms.
#include "exarc/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace exarc {
namespace {

// "Отчёт" and "Привет" in the three forms they meet here.
const std::string kReportCp1251 = "\xCE\xF2\xF7\xB8\xF2";
const std::wstring kReportWide = L"\u041E\u0442\u0447\u0451\u0442";
const std::string kReportUtf8 = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82";
const std::string kHelloCp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
const std::string kHelloCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2";

// A name stored as bytes, the way libarchive hands it over with hdrcharset=ISO-8859-1.
std::wstring StoredBytes(const std::string& bytes) {
  std::wstring wide;
  for (unsigned char byte : bytes)
    wide.push_back(static_cast<wchar_t>(byte));
  return wide;
}

TEST(ExarcNames, BareNameDropsEveryDirectoryPart) {
  struct Case {
    std::wstring path;
    std::wstring bare;
  };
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

TEST(ExarcNames, PlaceholderNames) {
  EXPECT_TRUE(IsPlaceholderName(L""));
  EXPECT_TRUE(IsPlaceholderName(L"."));
  EXPECT_TRUE(IsPlaceholderName(L".."));
  EXPECT_FALSE(IsPlaceholderName(L"..."));
  EXPECT_FALSE(IsPlaceholderName(L".profile"));
}

TEST(ExarcNames, DiskNameFromEachStoredForm) {
  struct Case {
    const char* what;
    std::wstring bare;
    std::optional<std::string> disk;
  };
  const std::vector<Case> cases = {
      {"ASCII", L"1Cv77Chs.dat", "1Cv77Chs.dat"},
      {"Unicode", kReportWide + L".txt", kReportCp1251 + ".txt"},
      {"Unicode with signs", L"\u2116 5 \u00AB\u20AC\u00BB", "\xB9 5 \xAB\x88\xBB"},
      {"Windows-1251 bytes", StoredBytes(kHelloCp1251), kHelloCp1251},
      {"page 866 bytes", StoredBytes(kHelloCp866), kHelloCp1251},
      {"Unicode without a Windows-1251 form", L"\u65E5\u672C.txt", std::nullopt},
      {"page 866 box drawing only", StoredBytes("\xC9\xCD\xBB"), "\xC9\xCD\xBB"},
  };
  for (const Case& c : cases) {
    CodePageVotes votes;
    EXPECT_EQ(DiskName(c.bare, votes), c.disk) << c.what;
  }
}

// In a format that stores only Unicode names, code points up to U+00FF are characters,
// not stored bytes.
TEST(ExarcNames, UnicodeDiskNameTakesEveryCodePointAsACharacter) {
  EXPECT_EQ(UnicodeDiskName(L"\u00A71.txt"),
            "\xA7"
            "1.txt");
  EXPECT_EQ(UnicodeDiskName(kReportWide), kReportCp1251);
  EXPECT_EQ(UnicodeDiskName(L"caf\u00E9"), std::nullopt);
}

// "ты" in page 866 (E2 EB) has no telling byte; alone it reads as Windows-1251, after a
// clear page 866 name of the same archive it reads as page 866.
TEST(ExarcNames, VotesCarryOverTheNamesOfOneArchive) {
  const std::wstring you_cp866 = StoredBytes("\xE2\xEB");
  CodePageVotes fresh;
  EXPECT_EQ(DiskName(you_cp866, fresh), "\xE2\xEB");

  CodePageVotes votes;
  EXPECT_EQ(DiskName(StoredBytes(kHelloCp866), votes), kHelloCp1251);
  EXPECT_EQ(DiskName(you_cp866, votes), "\xF2\xFB");
  EXPECT_EQ(DiskName(L"plain.txt", votes), "plain.txt");
  EXPECT_EQ(votes.cp866, 3);
  EXPECT_EQ(votes.cp1251, 0);
}

TEST(ExarcNames, Utf8FromCp1251) {
  EXPECT_EQ(Utf8FromCp1251(kReportCp1251 + ".txt"), kReportUtf8 + ".txt");
  EXPECT_EQ(Utf8FromCp1251("1CV77.DAT"), "1CV77.DAT");
  // 0x98 is the one byte Windows-1251 leaves undefined.
  EXPECT_EQ(Utf8FromCp1251("a\x98"), std::nullopt);
}

}  // namespace
}  // namespace exarc
