// exfilter --check and the configuration warnings of a run, on the bundled example
// exchange: the example as it is, the administrators' usual mistakes, and what a run
// would miss (a directory, an archive, the archiver).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/warnings.h"
#include "log/messages.h"
#include "platform/cp1251.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "run/example_exchange.h"
#include "run/warning_lines.h"

namespace {

using F = ConfigFileId;
using W = WarningId;
using testing_support::CapturedRun;
using testing_support::ReadBytes;
using testing_support::TreeListing;
using testing_support::WriteBytes;

// Turns a message constant into a std::string, since operator+ does not join a std::string with a
// std::string_view.
std::string Text(std::string_view piece) {
  return std::string(piece);
}

// A warning as the log and the report write it; detail in UTF-8 unless raw.
std::string WarningLine(F file, int line, W id, std::string_view detail = {}, int otherLine = 0,
                        bool raw = false) {
  // The expected line is built with WarningText from the same fields a real warning carries, so
  // these tests check which warning comes, where and with what detail, while the wording itself is
  // taken as WarningText gives it.
  ConfigWarning warning;
  warning.file = file;
  warning.line = line;
  warning.id = id;
  warning.detail = raw ? std::string(detail) : Cp(detail);
  warning.otherFile = otherLine > 0 && file == F::kRuleFile ? F::kBaseList : file;
  warning.otherLine = otherLine;
  return WarningText(warning);
}

// The report writes a warning from the start of the line, the log indents it by five blanks; both
// forms count.
bool IsWarning(const std::string& line) {
  return line.starts_with(msg::kWarningPrefix) ||
         line.starts_with("     " + Text(msg::kWarningPrefix));
}

// The warning lines of a log, which must stand together right after the base list's
// loading line, their indent cut off.
std::vector<std::string> LogWarnings(const std::vector<std::string>& log) {
  std::vector<std::string> warnings;
  auto loaded = std::find(log.begin(), log.end(), Text(msg::kLoadingBaseList));
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. If the loading line is missing, loaded is the end iterator and is only subtracted
  // below, never dereferenced.
  EXPECT_NE(loaded, log.end());
  bool together = true;
  for (auto it = log.begin(); it != log.end(); ++it) {
    if (!IsWarning(*it))
      continue;
    // The first warning must be 1 line after the loading line, the second 2, and so on: with two
    // already collected the next must stand at distance 3. Any line in between, or a warning
    // before the loading line, breaks the equality for good.
    together = together && it - loaded == static_cast<long>(warnings.size()) + 1;
    // Five characters are the log's indent; without them the line equals what WarningLine builds
    // and what the report prints.
    warnings.push_back(it->substr(5));
  }
  EXPECT_TRUE(together) << "the warnings stand right after the base list's loading line";
  return warnings;
}

// Keeps the report's order, so the result can be compared whole with a case's expected list.
std::vector<std::string> ReportWarnings(const std::vector<std::string>& report) {
  std::vector<std::string> warnings;
  std::copy_if(report.begin(), report.end(), std::back_inserter(warnings), IsWarning);
  return warnings;
}

using Lines = std::vector<std::string>;

// One mistake in the example's configuration, with the warnings both the log and the check must
// give for it.
struct Mistake {
  const char* name;
  // Changes the example's rule lines and entry lines (Windows-1251); a case may
  // instead write the files itself.
  std::function<void(Lines& rules, Lines& entries)> edit;
  // Writes a file's bytes itself after the edit, for the encodings; may be empty.
  std::function<void(const std::string& prefix, const Lines& rules, const Lines& entries)> write;
  // Compared as a whole list: order counts, and a warning too many fails as surely as one missing.
  Lines expected;
};

// The last line gets its line end too, and no lines at all give an empty text.
std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

class ExampleCheck : public ExampleExchange {};

TEST_F(ExampleCheck, TheExampleAsItIsHasNothingToSay) {
  // Taken before the check runs, to be compared afterwards: the check must leave the whole tree as
  // it was.
  const std::string before = TreeListing(rootDir);
  Lines report;
  CapturedRun run = RunReport("--check", report);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(ReportWarnings(report).empty());
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.front(), Text(msg::kReportCheckTitle) + prefix);
  EXPECT_EQ(report.back(), Text(msg::kReportCheckClean));
  // Each line is searched for anywhere in the report, so their order is not tested. The disabled
  // base still has its line with rule counts, but nothing about its archive, which the check does
  // not look for.
  const Lines expected = {
      Text(msg::kReportSourceDirectory) + inDir + Text(msg::kReportWritable),
      Text(msg::kReportTargetDirectory) + outDir + Text(msg::kReportWritable),
      Text(msg::kReportArchiverFound) + archiver,
      Text(msg::kReportNoLeftovers),
      Cp("База Восток (строка 5): отключена; правил для документов - 0, для элементов "
         "справочников - 0, для строк документов - 0"),
  };
  for (const std::string& line : expected)
    EXPECT_NE(std::find(report.begin(), report.end(), line), report.end()) << Utf8FromCp1251(line);
  // The rules of each kind, and the archive with its size.
  const std::string sever = JoinPath(inDir, "sever.zip");
  // The size is read from the disk, so the line fits whatever size the archive has. The closing
  // bracket follows it directly, as the plain name adds no note on its form.
  const std::string severLine =
      Cp("База Север (строка 3): архив есть (") + sever + Cp(", байт - ") +
      std::to_string(std::filesystem::file_size(sever)) +
      Cp("); правил для документов - 2, для элементов справочников - 2, для строк документов - 1");
  EXPECT_NE(std::find(report.begin(), report.end(), severLine), report.end());
  // Nothing was written: no log, no work directory, no change.
  EXPECT_EQ(TreeListing(rootDir), before);

  // The real run comes last because it writes a log, which would spoil the comparison of the tree
  // above.
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(LogWarnings(Log()).empty());
}

TEST_F(ExampleCheck, EachMistakeWarnsInTheLogAndInTheCheck) {
  const std::string kBom = "\xEF\xBB\xBF";
  const std::vector<Mistake> mistakes = {
      {"an op typed as the letter l",
       [](Lines& r, Lines&) { r[1] = Cp("Север,1,Счет,l"); },
       nullptr,
       {WarningLine(F::kRuleFile, 2, W::kRuleOpOutOfRange, "l")}},
      {"an op 7",
       [](Lines& r, Lines&) { r[1] = Cp("Север,1,Счет,7"); },
       nullptr,
       {WarningLine(F::kRuleFile, 2, W::kRuleOpOutOfRange, "7")}},
      {"a kind 4",
       [](Lines& r, Lines&) { r[1] = Cp("Север,4,Счет,1"); },
       nullptr,
       {WarningLine(F::kRuleFile, 2, W::kRuleKindOutOfRange, "4")}},
      {"a base name with one Latin letter",
       [](Lines& r, Lines&) {
         // Every rule of the base changes, yet the look-alike warning is expected once, at the
         // first of them. The base itself is then left with no rules, hence the second warning.
         for (std::string& line : r) {
           if (line.starts_with(Cp("Север,")))
             line[0] = 'C';  // a Latin C for the Cyrillic one
         }
       },
       nullptr,
       {WarningLine(F::kRuleFile, 1, W::kRuleForLookAlikeBase, "Cевер", 3),
        WarningLine(F::kBaseList, 3, W::kEnabledBaseWithoutRules, "Север")}},
      {"an enabled base without rules",
       [](Lines&, Lines& e) { e[2] = Cp("1,Восток,vostok.zip"); },
       nullptr,
       {WarningLine(F::kBaseList, 5, W::kEnabledBaseWithoutRules, "Восток")}},
      {"a flag да",
       [](Lines&, Lines& e) { e[1] = Cp("да,Юг,yug.tar.gz"); },
       nullptr,
       {WarningLine(F::kBaseList, 4, W::kFlagNotZeroOrOneDisabled, "да")}},
      {"a flag with a blank before it",
       [](Lines&, Lines& e) { e[1] = Cp(" 1,Юг,yug.tar.gz"); },
       nullptr,
       {WarningLine(F::kBaseList, 4, W::kFlagNotZeroOrOneDisabled, " 1")}},
      {"a blank after the base name",
       [](Lines&, Lines& e) { e[1] = Cp("1,Юг ,yug.tar.gz"); },
       nullptr,
       {WarningLine(F::kBaseList, 4, W::kEntryNameBlanks, "Юг "),
        WarningLine(F::kRuleFile, 6, W::kRuleForLookAlikeBase, "Юг", 4),
        WarningLine(F::kBaseList, 4, W::kEnabledBaseWithoutRules, "Юг ")}},
      {"a blank after a rule's object type",
       [](Lines& r, Lines&) { r[1] = Cp("Север,1,Счет ,1"); },
       nullptr,
       {WarningLine(F::kRuleFile, 2, W::kRuleObjectTypeBlanks, "Счет ")}},
      {"a blank after a rule's value",
       [](Lines& r, Lines&) { r[5] = Cp("Юг,1,Накладная,2,3,\"Юг\" "); },
       nullptr,
       {WarningLine(F::kRuleFile, 6, W::kRuleValueBlanks, "\"Юг\" ")}},
      {"the rule file saved as UTF-8",
       nullptr,
       [](const std::string& at, const Lines& r, const Lines&) {
         ASSERT_TRUE(WriteBytes(at + "1C_TELK2.dat", Utf8FromCp1251(Joined(r))));
       },
       {WarningLine(F::kRuleFile, 1, W::kUtf8Text),
        WarningLine(F::kRuleFile, 1, W::kRuleForUnknownBase, "Север", 0, true),
        WarningLine(F::kRuleFile, 6, W::kRuleForUnknownBase, "Юг", 0, true),
        WarningLine(F::kRuleFile, 9, W::kRuleForUnknownBase, "Запад", 0, true),
        WarningLine(F::kBaseList, 3, W::kEnabledBaseWithoutRules, "Север"),
        WarningLine(F::kBaseList, 4, W::kEnabledBaseWithoutRules, "Юг"),
        WarningLine(F::kBaseList, 6, W::kEnabledBaseWithoutRules, "Запад")}},
      {"a byte-order mark at the start of the rule file",
       [&](Lines& r, Lines&) { r[0] = kBom + r[0]; },
       nullptr,
       {WarningLine(F::kRuleFile, 1, W::kByteOrderMark),
        WarningLine(F::kRuleFile, 1, W::kRuleForUnknownBase, kBom + Cp("Север"), 0, true)}},
      {"a byte-order mark at the start of the base list",
       nullptr,
       [&](const std::string& at, const Lines&, const Lines&) {
         // The mark lands before the source directory's line, so no entry changes and one warning
         // is all. In the rule file it becomes part of the first rule's base name, which costs a
         // second warning.
         ASSERT_TRUE(WriteBytes(at + "1C_BASE2.dat", kBom + ReadBytes(at + "1C_BASE2.dat")));
       },
       {WarningLine(F::kBaseList, 1, W::kByteOrderMark)}},
      {"the base list saved as UTF-16",
       nullptr,
       [](const std::string& at, const Lines&, const Lines&) {
         // ASCII and Russian letters only: a Russian letter's code is U+0410 on.
         std::string bytes = "\xFF\xFE";
         for (char c : ReadBytes(at + "1C_BASE2.dat")) {
           // Where char is signed, a Russian letter would be negative and pass for ASCII in the
           // next line.
           auto byte = static_cast<unsigned char>(c);
           // Both alphabets run in the same order from their first capital: byte 0xD1 gives 0x410
           // + 0x11 = 0x421, written low byte first as 21 04.
           unsigned code = byte < 0x80 ? byte : 0x410 + (byte - 0xC0);
           bytes += static_cast<char>(code & 0xFF);
           bytes += static_cast<char>(code >> 8);
         }
         ASSERT_TRUE(WriteBytes(at + "1C_BASE2.dat", bytes));
       },
       {WarningLine(F::kBaseList, 1, W::kUtf16Text)}},
      {"an empty rule file",
       [](Lines& r, Lines&) { r.clear(); },
       nullptr,
       {WarningLine(F::kBaseList, 3, W::kEnabledBaseWithoutRules, "Север"),
        WarningLine(F::kBaseList, 4, W::kEnabledBaseWithoutRules, "Юг"),
        WarningLine(F::kBaseList, 6, W::kEnabledBaseWithoutRules, "Запад")}},
  };
  for (const Mistake& mistake : mistakes) {
    SCOPED_TRACE(mistake.name);
    // Fresh copies for each case, and both files are written anew from them, so no mistake carries
    // over to the next case.
    Lines rules = ruleLines;
    Lines entries = entryLines;
    if (mistake.edit)
      mistake.edit(rules, entries);
    WriteRuleLines(rules);
    WriteBases(entries);
    // Must follow the two writes above: some cases read back the file just written, and all of
    // them replace one.
    if (mistake.write)
      mistake.write(prefix, rules, entries);
    // Without the earlier case's log, the lines read below can only be this run's.
    std::filesystem::remove(prefix + "log.txt");

    Run();
    EXPECT_EQ(LogWarnings(Log()), mistake.expected);

    Lines report;
    CapturedRun check = RunReport("--check", report);
    // A warning alone is enough for status 1, even when the check finds no error.
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(ReportWarnings(report), mistake.expected);
  }
}

// The steps build on one another: the archive removed first stays missing to the end, so every
// check here returns 1.
TEST_F(ExampleCheck, WhatARunWouldMeet) {
  // The archive of one base missing.
  std::filesystem::remove(JoinPath(inDir, "yug.tar.gz"));
  Lines report;
  EXPECT_EQ(RunReport("--check", report).status, 1);
  const std::string missingArchive = Cp("База Юг (строка 4): архива нет (") +
                                     JoinPath(inDir, "yug.tar.gz") +
                                     Cp("); правил для документов - 1, для элементов справочников "
                                        "- 2, для строк документов - 0");
  EXPECT_NE(std::find(report.begin(), report.end(), missingArchive), report.end());
  // No warnings and one error: the base still has its rules, and only its archive is gone.
  EXPECT_EQ(report.back(),
            Text(msg::kReportCheckSummary) + "0" + Text(msg::kReportErrorCount) + "1");

  // A source directory that does not exist, and a TEMP directory left in a usable one.
  const std::string missingDirectory = JoinPath(rootDir, "nowhere");
  // The file's text is put together here because its first line, the source directory, has to
  // differ from the example's.
  std::string bases = missingDirectory + "\r\n" + outDir + "\r\n" + Joined(entryLines);
  ASSERT_TRUE(WriteBytes(prefix + "1C_BASE2.dat", bases));
  EXPECT_EQ(RunReport("--check", report).status, 1);
  EXPECT_NE(std::find(report.begin(), report.end(),
                      Text(msg::kReportSourceDirectory) + missingDirectory +
                          Text(msg::kReportDirectoryMissing)),
            report.end());

  // The leftovers are what the next run removes: a TEMP directory of the source
  // directory and a temporary place of the target directory, named as runs name them;
  // a TEMPx or a TEMP01 is never a run's and is left alone, so it is not counted.
  WriteBases(entryLines);
  ASSERT_EQ(CreateNewDirectory(JoinPath(inDir, "TEMP7")), CreateDirResult::kCreated);
  ASSERT_TRUE(WriteBytes(JoinPath(JoinPath(inDir, "TEMP7"), "1CV77.DAT"), "12345"));
  ASSERT_EQ(CreateNewDirectory(JoinPath(outDir, ".exfilter-tmp2")), CreateDirResult::kCreated);
  ASSERT_TRUE(WriteBytes(JoinPath(JoinPath(outDir, ".exfilter-tmp2"), "yug.tar.gz"), "abc"));
  // Seven bytes in each, so that counting either by mistake would change both the number and the
  // sum expected below.
  for (const char* name : {"TEMPx", "TEMP01"}) {
    ASSERT_EQ(CreateNewDirectory(JoinPath(inDir, name)), CreateDirResult::kCreated);
    ASSERT_TRUE(WriteBytes(JoinPath(JoinPath(inDir, name), "1CV77.DAT"), "1234567"));
  }
  EXPECT_EQ(RunReport("--check", report).status, 1);  // yug.tar.gz is still missing
  // Two leftovers with 5 + 3 = 8 bytes, the sizes of the two files written into them.
  EXPECT_NE(std::find(report.begin(), report.end(),
                      Text(msg::kReportLeftovers) + "2" + Text(msg::kBytes) + "8"),
            report.end());
}

#ifndef _WIN32
TEST_F(ExampleCheck, NoArchiverBesideTheProgram) {
  const std::string bin = JoinPath(rootDir, "bin");
  ASSERT_EQ(CreateNewDirectory(bin), CreateDirResult::kCreated);
  // The program is copied alone, so its new directory has no archiver. The rest of the example is
  // unchanged, which leaves the missing archiver as the only reason for status 1.
  std::filesystem::copy_file(exfilter, JoinPath(bin, "exfilter"));
  Lines report;
  EXPECT_EQ(RunReport("--check", report, JoinPath(bin, "exfilter")).status, 1);
  EXPECT_NE(std::find(report.begin(), report.end(),
                      Text(msg::kReportArchiverMissing) + JoinPath(bin, "exarc")),
            report.end());
}
#endif

}  // namespace
