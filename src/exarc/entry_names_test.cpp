// Tests of the per-archive naming: what is written at once, deferred and refused, and
// the naming of the deferred entries once the archive's page is known.
#include "exarc/entry_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace exarc {
namespace {

// A name that the reading could not decode: only its stored bytes.
NameReading Stored(const std::string& bytes) {
  return {nullptr, bytes.c_str()};
}

// "ты", "Привет" in CP866; "Отчёт", "ты", "Привет" in Windows-1251.
const std::string kYou866 = "\xE2\xEB";
const std::string kHello866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
const std::string kReport1251 = "\xCE\xF2\xF7\xB8\xF2";
const std::string kYou1251 = "\xF2\xFB";
const std::string kHello1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";

TEST(ExarcEntryNames, UnicodeNamesAreWrittenAtOnceAndStoredNamesWait) {
  ArchiveNames names;
  names.tie = CodePage::kCp866;
  const std::string you_path = "dir/" + kYou866, hello = kHello866 + "\\..";
  NameVerdict ascii = NameEntry(names, 0, {L"dir/1CV77.DAT", "dir/1CV77.DAT"});
  NameVerdict unicode = NameEntry(
      names, 1, {L"\u041E\u0442\u0447\u0451\u0442", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82"});
  NameVerdict you = NameEntry(names, 2, Stored(you_path));
  NameVerdict placeholder = NameEntry(names, 3, {L"dir/..", "dir/.."});
  NameVerdict hi = NameEntry(names, 4, Stored(hello));
  EXPECT_EQ(ascii.action, NameAction::kWrite);
  EXPECT_EQ(ascii.disk_name, "1CV77.DAT");
  EXPECT_EQ(unicode.action, NameAction::kWrite);
  EXPECT_EQ(unicode.disk_name, kReport1251);
  EXPECT_EQ(you.action, NameAction::kDefer);
  EXPECT_EQ(placeholder.action, NameAction::kSkip);
  EXPECT_EQ(hi.action, NameAction::kDefer);

  NameDeferredEntries(names);
  ASSERT_EQ(names.deferred.size(), 2u);
  EXPECT_EQ(names.deferred[0].index, 2u);
  EXPECT_EQ(names.deferred[0].disk_name, kYou1251);
  EXPECT_TRUE(names.deferred[0].write);
  // "Привет\.." ends in a placeholder once its page is known.
  EXPECT_FALSE(names.deferred[1].write);
}

// A stored name is split into directory parts only in its page: "日本/表.txt" in CP932
// holds 0x5C inside "表", and "表だよ/一覧表.txt" reads as Russian in no page.
TEST(ExarcEntryNames, NamesThatAreNoneOfThePages) {
  struct Case {
    const char* what;
    NameReading reading;
    const char* problem;
  };
  const std::string cp932 =
      "\x95\x5C\x82\xBE\x82\xE6/\x88\xEA\x97\x97\x95\x5C.txt";  // 表だよ/一覧表.txt
  const std::string euc_jp = "\xC6\xFC\xCB\xDC.txt";            // 日本.txt
  const std::vector<Case> cases = {
      {"CP932", Stored(cp932),
       "\\x95\\\\x82\\xBE\\x82\\xE6/\\x88\\xEA\\x97\\x97\\x95\\.txt: an entry name that reads "
       "as Russian in none of CP866, Windows-1251 and KOI8-R"},
      {"EUC-JP", Stored(euc_jp),
       "\\xC6\\xFC\\xCB\\xDC.txt: an entry name that reads as Russian in none of CP866, "
       "Windows-1251 and KOI8-R"},
      {"unmarked UTF-8 Japanese",
       {L"\u65E5\u672C.txt", "日本.txt"},
       "日本.txt: an entry name without a Windows-1251 form"},
      {"UTF-8 without a Windows-1251 form, CP866 bytes of \"тип\"",
       {L"\u2A2F.txt", "\xE2\xA8\xAF.txt"},
       "\xE2\xA8\xAF.txt: an entry name without a Windows-1251 form"},
      {"unreadable", {nullptr, nullptr}, "?: an entry name that cannot be read"},
  };
  for (const Case& c : cases) {
    ArchiveNames names;
    NameVerdict verdict = NameEntry(names, 0, c.reading);
    EXPECT_EQ(verdict.action, NameAction::kFail) << c.what;
    EXPECT_EQ(verdict.problem, c.problem) << c.what;
  }
}

// 0x98 ("Ш" in CP866) rules Windows-1251 and KOI8-R out, a box-drawing byte CP866: the
// name that leaves no page fails.
TEST(ExarcEntryNames, NoPageGivesEveryNameAForm) {
  ArchiveNames names;
  ASSERT_EQ(NameEntry(names, 0, Stored(kHello866 + " \x98")).action, NameAction::kDefer);
  ASSERT_EQ(NameEntry(names, 1, Stored(kYou866)).action, NameAction::kDefer);
  NameVerdict box = NameEntry(names, 2, Stored("\xC9\xCD"));
  EXPECT_EQ(box.action, NameAction::kFail);
  EXPECT_EQ(box.problem, "\\xC9\\xCD: an entry name without a Windows-1251 form");
}

// One page for all the stored names: "ты" alone would be CP866 in ZIP; beside
// "Привет" and "Отчёт" in Windows-1251 it is Windows-1251 too.
TEST(ExarcEntryNames, OnePageForTheWholeArchive) {
  ArchiveNames names;
  names.tie = CodePage::kCp866;
  for (const std::string& name : {kYou1251, kHello1251, kReport1251})
    ASSERT_EQ(NameEntry(names, names.deferred.size(), Stored(name)).action, NameAction::kDefer);
  NameDeferredEntries(names);
  EXPECT_EQ(names.deferred[0].disk_name, kYou1251);
  EXPECT_EQ(names.deferred[1].disk_name, kHello1251);
  EXPECT_EQ(names.deferred[2].disk_name, kReport1251);
}

// Of entries that land under one disk name the last one wins, written at once or
// deferred.
TEST(ExarcEntryNames, LastEntryOfADiskNameWins) {
  ArchiveNames names;
  names.tie = CodePage::kCp866;
  ASSERT_EQ(NameEntry(names, 0, Stored(kYou866)).action, NameAction::kDefer);
  ASSERT_EQ(NameEntry(names, 1, {L"\u0442\u044B", "\xD1\x82\xD1\x8B"}).action, NameAction::kWrite);
  ASSERT_EQ(NameEntry(names, 2, {L"\u0434\u043E\u043C", "\xD0\xB4\xD0\xBE\xD0\xBC"}).action,
            NameAction::kWrite);
  ASSERT_EQ(NameEntry(names, 3, Stored("\xA4\xAE\xAC")).action, NameAction::kDefer);  // дом
  NameDeferredEntries(names);
  EXPECT_FALSE(names.deferred[0].write);  // "ты" again at entry 1
  EXPECT_TRUE(names.deferred[1].write);   // "дом" after entry 2
}

}  // namespace
}  // namespace exarc
