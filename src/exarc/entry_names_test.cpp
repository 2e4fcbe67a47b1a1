// Tests of the per-archive naming: what the first reading writes, defers and refuses,
// the election of the deferred names, and the second reading's check of their marking.
#include "exarc/entry_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace exarc {
namespace {

// A name that the first reading could not decode: only its stored bytes.
NameReading Stored(const std::string& bytes) {
  return {nullptr, bytes.c_str()};
}

// "ты", "Привет" in page 866; "Отчёт", "ты" in Windows-1251.
const std::string kYou866 = "\xE2\xEB";
const std::string kHello866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
const std::string kReport1251 = "\xCE\xF2\xF7\xB8\xF2";
const std::string kYou1251 = "\xF2\xFB";
const std::string kHello1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";

TEST(ExarcEntryNames, FirstReadingWritesWhatIsKnownAndDefersStoredNames) {
  ArchiveNames names;
  names.tie = CodePage::kCp866;
  const std::string you_path = "dir/" + kYou866, hello = kHello866;
  NameVerdict ascii = NameAtFirstReading(names, 0, {L"dir/1CV77.DAT", "dir/1CV77.DAT"});
  NameVerdict unicode = NameAtFirstReading(
      names, 1, {L"\u041E\u0442\u0447\u0451\u0442", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82"});
  NameVerdict you = NameAtFirstReading(names, 2, Stored(you_path));
  NameVerdict placeholder = NameAtFirstReading(names, 3, {L"dir/..", "dir/.."});
  NameVerdict hi = NameAtFirstReading(names, 4, Stored(hello));
  EXPECT_EQ(ascii.action, NameAction::kWrite);
  EXPECT_EQ(ascii.disk_name, "1CV77.DAT");
  EXPECT_EQ(unicode.action, NameAction::kWrite);
  EXPECT_EQ(unicode.disk_name, kReport1251);
  EXPECT_EQ(you.action, NameAction::kDefer);
  EXPECT_EQ(placeholder.action, NameAction::kSkip);
  EXPECT_EQ(hi.action, NameAction::kDefer);

  std::string problem;
  ASSERT_TRUE(ElectDeferredNames(names, problem));
  ASSERT_EQ(names.deferred.size(), 2u);
  EXPECT_EQ(names.deferred[0].index, 2u);
  EXPECT_EQ(names.deferred[0].disk_name, kYou1251);
  EXPECT_EQ(names.deferred[1].disk_name, kHello1251);
  EXPECT_TRUE(names.deferred[0].write && names.deferred[1].write);
}

// Once a Windows-1251 capital rules page 866 out, later stored names are written at once.
TEST(ExarcEntryNames, ASettledVoteNamesAtOnce) {
  ArchiveNames names;
  names.tie = CodePage::kCp866;
  NameVerdict report = NameAtFirstReading(names, 0, Stored(kReport1251));
  NameVerdict you = NameAtFirstReading(names, 1, Stored(kYou1251));
  EXPECT_EQ(report.action, NameAction::kWrite);
  EXPECT_EQ(report.disk_name, kReport1251);
  EXPECT_EQ(you.action, NameAction::kWrite);
  EXPECT_EQ(you.disk_name, kYou1251);
  EXPECT_TRUE(names.deferred.empty());
  NameVerdict both_out = NameAtFirstReading(names, 2, Stored("\x98"));
  EXPECT_EQ(both_out.action, NameAction::kFail);
  EXPECT_EQ(both_out.problem, "\\x98: an entry name without a Windows-1251 form");
}

TEST(ExarcEntryNames, NamesWithoutAWindows1251Form) {
  ArchiveNames seven_zip;
  seven_zip.all_unicode = true;
  NameVerdict japan = NameAtFirstReading(seven_zip, 0, {L"\u65E5\u672C.txt", "日本.txt"});
  EXPECT_EQ(japan.action, NameAction::kFail);
  EXPECT_EQ(japan.problem, "日本.txt: an entry name without a Windows-1251 form");

  // 0x98 ("Ш" in page 866) rules Windows-1251 out; a page 866 box-drawing byte then
  // leaves no page.
  ArchiveNames stored;
  ASSERT_EQ(NameAtFirstReading(stored, 0, Stored(kYou866)).action, NameAction::kDefer);
  NameVerdict sha = NameAtFirstReading(stored, 1, Stored("a\x98"));
  EXPECT_EQ(sha.action, NameAction::kWrite);
  EXPECT_EQ(sha.disk_name, "a\xD8");
  NameVerdict box = NameAtFirstReading(stored, 2, Stored("\xC9"));
  EXPECT_EQ(box.action, NameAction::kFail);
  EXPECT_EQ(box.problem, "\\xC9: an entry name without a Windows-1251 form");

  NameVerdict unreadable = NameAtFirstReading(stored, 3, {nullptr, nullptr});
  EXPECT_EQ(unreadable.action, NameAction::kFail);
}

// "тип" in page 866 is valid UTF-8 (U+2A2F) without a Windows-1251 form: stored bytes
// unless the second reading shows the format marked it.
TEST(ExarcEntryNames, SecondReadingTellsMarkedFromStored) {
  ArchiveNames names;
  names.tie = CodePage::kCp866;
  const std::string type866 = "\xE2\xA8\xAF.txt";
  ASSERT_EQ(NameAtFirstReading(names, 0, {L"\u2A2F.txt", type866.c_str()}).action,
            NameAction::kDefer);
  std::string problem;
  ASSERT_TRUE(ElectDeferredNames(names, problem));
  const DeferredEntry& entry = names.deferred.at(0);
  EXPECT_EQ(entry.disk_name, "\xF2\xE8\xEF.txt");

  EXPECT_TRUE(ConfirmStoredName(entry, {L"\u00E2\u00A8\u00AF.txt", nullptr}, problem));
  EXPECT_FALSE(ConfirmStoredName(entry, {L"\u2A2F.txt", type866.c_str()}, problem));
  EXPECT_EQ(problem, type866 + ": an entry name without a Windows-1251 form");
  // ZIP's Unicode path field: only the first reading takes it, the second gives the
  // stored bytes, which are not those the first reading saw.
  EXPECT_FALSE(ConfirmStoredName(entry, {L"\u00E2\u00EB.txt", nullptr}, problem));
  EXPECT_EQ(problem, type866 + ": an entry name without a Windows-1251 form");
  // A pax path record that is not UTF-8 comes as bytes in both readings.
  EXPECT_TRUE(ConfirmStoredName(entry, {nullptr, type866.c_str()}, problem));
}

// Of entries that land under one disk name the last one wins, whichever reading
// writes it.
TEST(ExarcEntryNames, LastEntryOfADiskNameWins) {
  ArchiveNames names;
  names.tie = CodePage::kCp866;
  ASSERT_EQ(NameAtFirstReading(names, 0, Stored(kYou866)).action, NameAction::kDefer);
  ASSERT_EQ(NameAtFirstReading(names, 1, {L"\u0442\u044B", "\xD1\x82\xD1\x8B"}).action,
            NameAction::kWrite);
  ASSERT_EQ(NameAtFirstReading(names, 2, {L"\u043F", "\xD0\xBF"}).action, NameAction::kWrite);
  ASSERT_EQ(NameAtFirstReading(names, 3, Stored("\xAF")).action, NameAction::kDefer);
  std::string problem;
  ASSERT_TRUE(ElectDeferredNames(names, problem));
  EXPECT_FALSE(names.deferred[0].write);  // "ты" again at entry 1
  EXPECT_TRUE(names.deferred[1].write);   // "п" after entry 2
}

}  // namespace
}  // namespace exarc
