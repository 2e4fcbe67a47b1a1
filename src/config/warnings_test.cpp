// The configuration warnings: every problem as one row of a table over a small clean
// configuration, and the text of the lines they become.
#include "config/warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/messages.h"
#include "platform/cp1251.h"
#include "run/warning_lines.h"

namespace {

using F = ConfigFileId;
using W = WarningId;

// The fixtures are written here in UTF-8 and go to the checks as Windows-1251, the
// files' own code page.
std::string Cp(std::string_view utf8) {
  // The conversion result is dereferenced without a check, so a fixture may hold only characters
  // that Windows-1251 has. Plain ASCII comes out byte for byte the same.
  return *Cp1251FromUtf8(utf8);
}

// Ends each line with CR LF, the last one too, so the element at index i becomes line i + 1 of the
// file and an empty vector gives an empty file. An element that itself ends in a CR yields CR CR
// LF, which is how the rows with a doubled line end are made.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

// A clean configuration: two enabled bases with rules, a disabled one without.
const std::vector<std::string> kRules = {
    "Север,1,Накладная,4,4,\"Склад 1\",\"Склад 2\"",
    "Север,1,Счет,1",
    "Юг,2,214,2,3,\"Юг\"",
};
const std::vector<std::string> kBases = {
    "/srv/in", "/srv/out", "1,Север,sever.zip", "1,Юг,yug.tar.gz", "0,Восток,vostok.zip",
};

// Gives a changed copy; the lines are taken by value, so the shared clean configuration stays as
// it is for the next row.
std::vector<std::string> With(std::vector<std::string> lines, std::size_t index,
                              const std::string& line) {
  // An index past the end appends, wherever it points. The three rules have indexes 0 to 2, so
  // index 3 adds a fourth line, and a nested call with index 4 then adds a fifth.
  if (index < lines.size())
    lines[index] = line;
  else
    lines.push_back(line);
  return lines;
}

// One warning a row expects, written in the source's UTF-8. The test turns it into a ConfigWarning
// before comparing.
struct Expected {
  F file;
  int line;
  W id;
  // Left empty for warnings that carry no text; the comparison then requires the real detail to be
  // empty as well.
  std::string detail = {};  // UTF-8 here
  int otherLine = 0;        // in the base list unless the warning is about it
  // Needed where the file itself holds UTF-8 or a byte-order mark: the detail repeats the file's
  // bytes, and converting them to Windows-1251 would give a text the file does not contain.
  bool rawDetail = false;   // the detail is given as the bytes expected
};

// Both files are kept as whole byte strings, exactly as they are passed to CheckConfiguration, so
// that a row can also hold a byte-order mark, UTF-8 or UTF-16.
struct WarningCase {
  const char* name;
  std::string rules;  // Windows-1251 unless a case is about the encoding
  std::string bases;
  // In the order the checks must report them: rule file, base list, then those that need both
  // files. An empty list means the configuration must give no warning.
  std::vector<Expected> expected;
};

// Builds the usual row, with both files in Windows-1251. Rows about the encoding fill in
// WarningCase directly, since this conversion would remove the very bytes they test.
WarningCase Case(const char* name, const std::vector<std::string>& rules,
                 const std::vector<std::string>& bases, std::vector<Expected> expected) {
  return {name, Cp(Lines(rules)), Cp(Lines(bases)), std::move(expected)};
}

// Each row changes the clean configuration in one respect and lists the complete outcome, so a
// surplus warning fails it just as a missing one does. Where a change would bring a second warning
// that is not the point, the row prevents it: enabling Восток to repeat an archive also adds a
// rule for Восток, or the base would be reported as having no rules.
TEST(ConfigurationWarnings, EachProblemAtItsLine) {
  const std::string kBom = "\xEF\xBB\xBF";
  // The little-endian byte-order mark, followed below by each character's low byte and then its
  // zero byte.
  std::string utf16 = "\xFF\xFE";
  // Widening by a zero byte gives correct UTF-16 only for ASCII, hence the Latin base name: "/"
  // becomes 2F 00.
  for (char c : std::string("/srv/in\r\n/srv/out\r\n1,A,a.zip\r\n")) {
    utf16 += c;
    // Appended as a character; the string literal "\0" would count as empty and add nothing.
    utf16 += '\0';
  }
  const std::vector<WarningCase> cases = {
      Case("a clean configuration", kRules, kBases, {}),
      Case("empty rule lines and an empty last entry",
           With(With(kRules, 1, ""), 3, "Север,1,Счет,1"), With(kBases, 5, ""), {}),
      Case("three fields", With(kRules, 3, "Север,1,Счет"), kBases,
           {{F::kRuleFile, 4, W::kRuleTooFewFields}}),
      Case("an op that tests a field, without field and value", With(kRules, 3, "Север,1,Счет,2,3"),
           kBases, {{F::kRuleFile, 4, W::kRuleTooFewFieldsForTest}}),
      Case("kind 4", With(kRules, 1, "Север,4,Счет,1"), kBases,
           {{F::kRuleFile, 2, W::kRuleKindOutOfRange, "4"}}),
      Case("kind as a letter", With(kRules, 1, "Север,l,Счет,1"), kBases,
           {{F::kRuleFile, 2, W::kRuleKindOutOfRange, "l"}}),
      Case("kind with a letter after it", With(kRules, 1, "Север,1x,Счет,1"), kBases,
           {{F::kRuleFile, 2, W::kRuleKindNotNumber, "1x"}}),
      Case("op as the letter l", With(kRules, 1, "Север,1,Счет,l"), kBases,
           {{F::kRuleFile, 2, W::kRuleOpOutOfRange, "l"}}),
      Case("op 7", With(kRules, 1, "Север,1,Счет,7"), kBases,
           {{F::kRuleFile, 2, W::kRuleOpOutOfRange, "7"}}),
      Case("op 0 with field and value", With(kRules, 2, "Юг,2,214,0,3,\"Юг\""), kBases,
           {{F::kRuleFile, 3, W::kRuleOpOutOfRange, "0"}}),
      Case("op with a letter after it", With(kRules, 1, "Север,1,Счет,1l"), kBases,
           {{F::kRuleFile, 2, W::kRuleOpNotNumber, "1l"}}),
      Case("blanks around a number are fine", With(kRules, 2, "Юг, 2 ,214, 2 , 3 ,\"Юг\""), kBases,
           {}),
      Case("field number 0", With(kRules, 2, "Юг,2,214,2,0,\"Юг\""), kBases,
           {{F::kRuleFile, 3, W::kRuleFieldNumberBelowOne, "0"}}),
      Case("field number as a word", With(kRules, 2, "Юг,2,214,2,три,\"Юг\""), kBases,
           {{F::kRuleFile, 3, W::kRuleFieldNumberBelowOne, "три"}}),
      Case("field number with a letter after it", With(kRules, 2, "Юг,2,214,2,3a,\"Юг\""), kBases,
           {{F::kRuleFile, 3, W::kRuleFieldNumberNotNumber, "3a"}}),
      Case("a blank after the base name", With(kRules, 1, "Север ,1,Счет,1"), kBases,
           {{F::kRuleFile, 2, W::kRuleBaseNameBlanks, "Север "},
            {F::kRuleFile, 2, W::kRuleForLookAlikeBase, "Север ", 3}}),
      Case("a blank after the object type", With(kRules, 1, "Север,1,Счет ,1"), kBases,
           {{F::kRuleFile, 2, W::kRuleObjectTypeBlanks, "Счет "}}),
      Case("a blank after the value", With(kRules, 2, "Юг,2,214,2,3,\"Юг\" "), kBases,
           {{F::kRuleFile, 3, W::kRuleValueBlanks, "\"Юг\" "}}),
      Case("a rule for a base not in the list", With(kRules, 3, "Запад,1,Счет,1"), kBases,
           {{F::kRuleFile, 4, W::kRuleForUnknownBase, "Запад"}}),
      Case("a base name with a Latin C",
           With(With(kRules, 3, "Cевер,1,Счет,1"), 4, "Cевер,2,214,1"), kBases,
           {{F::kRuleFile, 4, W::kRuleForLookAlikeBase, "Cевер", 3}}),
      Case("a base name in other letter case", With(kRules, 3, "ЮГ,1,Счет,1"), kBases,
           {{F::kRuleFile, 4, W::kRuleForLookAlikeBase, "ЮГ", 4}}),
      Case("a rule for a disabled base", With(kRules, 3, "Восток,1,Счет,1"), kBases, {}),
      Case("an enabled base without rules", {kRules[0], kRules[1]}, kBases,
           {{F::kBaseList, 4, W::kEnabledBaseWithoutRules, "Юг"}}),
      Case("a base whose only rule is of no kind", With(kRules, 2, "Юг,4,214,2,3,\"Юг\""), kBases,
           {{F::kRuleFile, 3, W::kRuleKindOutOfRange, "4"},
            {F::kBaseList, 4, W::kEnabledBaseWithoutRules, "Юг"}}),
      Case("an empty rule file", {}, kBases,
           {{F::kBaseList, 3, W::kEnabledBaseWithoutRules, "Север"},
            {F::kBaseList, 4, W::kEnabledBaseWithoutRules, "Юг"}}),
      Case("flag да", kRules, With(kBases, 3, "да,Юг,yug.tar.gz"),
           {{F::kBaseList, 4, W::kFlagNotZeroOrOneDisabled, "да"}}),
      Case("flag with a blank before it", kRules, With(kBases, 3, " 1,Юг,yug.tar.gz"),
           {{F::kBaseList, 4, W::kFlagNotZeroOrOneDisabled, " 1"}}),
      Case("flag 10", kRules, With(kBases, 3, "10,Юг,yug.tar.gz"),
           {{F::kBaseList, 4, W::kFlagNotZeroOrOneEnabled, "10"}}),
      Case("an empty name", kRules, With(kBases, 4, "0,,vostok.zip"),
           {{F::kBaseList, 5, W::kEntryEmptyName}}),
      Case("no archive name", kRules, With(kBases, 3, "1,Юг"),
           {{F::kBaseList, 4, W::kEntryEmptyArchive}}),
      Case("a blank after the name in the list", kRules, With(kBases, 3, "1,Юг ,yug.tar.gz"),
           {{F::kBaseList, 4, W::kEntryNameBlanks, "Юг "},
            {F::kRuleFile, 3, W::kRuleForLookAlikeBase, "Юг", 4},
            {F::kBaseList, 4, W::kEnabledBaseWithoutRules, "Юг "}}),
      Case("a blank after the archive name", kRules, With(kBases, 3, "1,Юг,yug.tar.gz "),
           {{F::kBaseList, 4, W::kEntryArchiveBlanks, "yug.tar.gz "}}),
      Case("two enabled entries of one name", kRules, With(kBases, 5, "1,Юг,yug2.zip"),
           {{F::kBaseList, 6, W::kEntryDuplicateName, "Юг", 4}}),
      Case("two enabled entries of one archive, letter case aside",
           With(kRules, 3, "Восток,1,Счет,1"), With(kBases, 4, "1,Восток,SEVER.ZIP"),
           {{F::kBaseList, 5, W::kEntryDuplicateArchive, "SEVER.ZIP", 3}}),
      Case("a disabled entry may repeat an archive", kRules, With(kBases, 4, "0,Восток,sever.zip"),
           {}),
      {"a rule file with a UTF-8 byte-order mark",
       kBom + Cp(Lines(kRules)),
       Cp(Lines(kBases)),
       {{F::kRuleFile, 1, W::kByteOrderMark},
        {F::kRuleFile, 1, W::kRuleForUnknownBase, kBom + Cp("Север"), 0, true}}},
      {"a base list with a UTF-8 byte-order mark",
       Cp(Lines(kRules)),
       kBom + Cp(Lines(kBases)),
       {{F::kBaseList, 1, W::kByteOrderMark}}},
      {"a rule file in UTF-8",
       Lines(kRules),
       Cp(Lines(kBases)),
       {{F::kRuleFile, 1, W::kUtf8Text},
        {F::kRuleFile, 1, W::kRuleForUnknownBase, "Север", 0, true},
        {F::kRuleFile, 3, W::kRuleForUnknownBase, "Юг", 0, true},
        {F::kBaseList, 3, W::kEnabledBaseWithoutRules, "Север"},
        {F::kBaseList, 4, W::kEnabledBaseWithoutRules, "Юг"}}},
      // Named at the first line with such a character, after a mark that does not count.
      {"both files in UTF-8, the base list's first letters on its third line",
       Lines(kRules),
       kBom + Lines(kBases),
       {{F::kRuleFile, 1, W::kUtf8Text},
        {F::kBaseList, 1, W::kByteOrderMark},
        {F::kBaseList, 3, W::kUtf8Text}}},
      {"a base list in UTF-16", Cp(Lines(kRules)), utf16, {{F::kBaseList, 1, W::kUtf16Text}}},
      // A file whose line ends were converted twice: CR CR LF leaves a CR in the value.
      Case("a CR at the end of a rule's value", With(kRules, 2, "Юг,2,214,2,3,\"Юг\"\r"), kBases,
           {{F::kRuleFile, 3, W::kControlCharacter, "Юг,2,214,2,3,\"Юг\"<0D>"}}),
      Case("a control character inside an object type", With(kRules, 1, "Север,1,Сч\x01ет,1"),
           kBases, {{F::kRuleFile, 2, W::kControlCharacter, "Север,1,Сч<01>ет,1"}}),
      Case("a tab inside a value is no control character", With(kRules, 2, "Юг,2,214,2,3,\"Ю\tг\""),
           kBases, {}),
      Case("a CR after an archive name", kRules, With(kBases, 3, "1,Юг,yug.tar.gz\r"),
           {{F::kBaseList, 4, W::kControlCharacter, "1,Юг,yug.tar.gz<0D>"}}),
      Case("a CR after the target directory", kRules, With(kBases, 1, "/srv/out\r"),
           {{F::kBaseList, 2, W::kControlCharacter, "/srv/out<0D>"}}),
  };
  for (const WarningCase& c : cases) {
    // Adds the row's name to any failure below, as all rows share the same assertions.
    SCOPED_TRACE(c.name);
    std::vector<ConfigWarning> expected;
    for (const Expected& e : c.expected) {
      // The other file is not part of a row: a line above 0 always means the base list here, and
      // without one the field keeps its default.
      expected.push_back({e.file, e.line, e.id, e.rawDetail ? e.detail : Cp(e.detail),
                          e.otherLine > 0 ? F::kBaseList : F::kRuleFile, e.otherLine});
    }
    std::vector<ConfigWarning> got = CheckConfiguration(c.rules, c.bases);
    // Has to stop the test on a mismatch, because the loop below indexes both vectors by the same
    // i.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].file, expected[i].file);
      EXPECT_EQ(got[i].line, expected[i].line);
      EXPECT_EQ(got[i].id, expected[i].id);
      EXPECT_EQ(got[i].detail, expected[i].detail);
      EXPECT_EQ(got[i].otherLine, expected[i].otherLine);
      // Without another line the other file means nothing, so it is compared only when a line is
      // given.
      if (got[i].otherLine > 0) {
        EXPECT_EQ(got[i].otherFile, expected[i].otherFile);
      }
    }
  }
}

// The blank after the value is what brings the warning. The text it is about is 1001 bytes long,
// and the detail keeps the first 80 and adds three dots, 83 bytes in all.
TEST(ConfigurationWarnings, LongTextsAreShortenedInTheDetail) {
  std::string value(1000, 'x');
  std::vector<ConfigWarning> got =
      CheckConfiguration(Cp("Юг,2,214,2,3," + value + " \r\n"), Cp("in\r\nout\r\n1,Юг,y.zip\r\n"));
  // Exactly one: the rule is of kind 2 and names the only enabled base, so neither check across
  // the files has anything to add.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].detail, std::string(80, 'x') + "...");
}

// Thousands of lines stay linear: the look-ups are hashed.
TEST(ConfigurationWarnings, ManyRulesForManyUnknownBases) {
  std::string rules;
  for (int i = 0; i < 50000; ++i) {
    // The names B0 to B49999 are all different, so no look-up can be answered from an earlier
    // line's name. They are ASCII and need no conversion.
    rules += 'B';
    rules += std::to_string(i);
    rules += ",1,T,1\r\n";
  }
  // The base list ends after its two directories, so each rule names an unknown base and gives one
  // warning.
  std::vector<ConfigWarning> got = CheckConfiguration(rules, "in\r\nout\r\n");
  // Also guards the calls of back() below, which need a vector that is not empty.
  ASSERT_EQ(got.size(), 50000u);
  EXPECT_EQ(got.back().line, 50000);
  EXPECT_EQ(got.back().id, W::kRuleForUnknownBase);
}

// The detail is stored as given, so callers pass Windows-1251 for anything beyond ASCII. An
// otherLine of 0 means that there is no second line to refer to.
ConfigWarning Warning(F file, int line, W id, std::string detail = {}, F otherFile = F::kRuleFile,
                      int otherLine = 0) {
  ConfigWarning warning;
  warning.file = file;
  warning.line = line;
  warning.id = id;
  warning.detail = std::move(detail);
  warning.otherFile = otherFile;
  warning.otherLine = otherLine;
  return warning;
}

TEST(ConfigurationWarningLines, ReadAsTheLogWritesThem) {
  struct LineCase {
    ConfigWarning warning;
    std::string text;  // UTF-8
  };
  // The rows cover the forms a line can take: a detail in brackets, a reference into the other
  // file, which names that file, a reference within the same file, which gives only the line, and
  // a message with neither detail nor reference.
  const std::vector<LineCase> cases = {
      {Warning(F::kRuleFile, 2, W::kRuleOpOutOfRange, "l"),
       "Предупреждение: 1C_TELK2.dat, строка 2: код операции не число от 1 до 6: правило не "
       "действует (l)"},
      {Warning(F::kRuleFile, 4, W::kRuleForLookAlikeBase, Cp("Cевер"), F::kBaseList, 3),
       "Предупреждение: 1C_TELK2.dat, строка 4: правило для базы, которой нет в списке баз; там "
       "есть имя, отличное только латинскими буквами вместо русских, регистром или пробелами "
       "(Cевер), см. 1C_BASE2.dat, строка 3"},
      {Warning(F::kBaseList, 6, W::kEntryDuplicateName, Cp("Юг"), F::kBaseList, 4),
       "Предупреждение: 1C_BASE2.dat, строка 6: база с этим именем уже обрабатывается (Юг), см. "
       "строку 4"},
      {Warning(F::kBaseList, 1, W::kUtf16Text),
       "Предупреждение: 1C_BASE2.dat, строка 1: файл похож на текст в UTF-16, а не в "
       "Windows-1251: его строки не читаются как надо"},
  };
  for (const LineCase& c : cases)
    EXPECT_EQ(Utf8FromCp1251(WarningText(c.warning)), c.text);
  // Every warning has a text of its own kind: none is left empty.
  for (int id = static_cast<int>(W::kByteOrderMark);
       id <= static_cast<int>(W::kEnabledBaseWithoutRules); ++id) {
    // The identifiers have no explicit values, so counting from the first to the last reaches each
    // one. A new identifier is covered only if it stands between those two; one added after
    // kEnabledBaseWithoutRules needs the loop's bound moved.
    std::string text = WarningText(Warning(F::kRuleFile, 1, static_cast<W>(id)));
    // With no detail and no other line, the place alone, "1C_TELK2.dat, строка 1: ", takes 24
    // bytes in Windows-1251, so length beyond it comes from the message itself. The number printed
    // on failure tells which identifier it was.
    EXPECT_GT(text.size(), std::string_view(msg::kWarningPrefix).size() + 25) << id;
    // The word is converted first because the text is in Windows-1251; compared as UTF-8 it could
    // not match, and the check would pass for any text.
    EXPECT_FALSE(text.starts_with(Cp("Количество")));
  }
}

}  // namespace
