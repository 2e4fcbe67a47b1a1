// exfilter --dry-run on the bundled example exchange: the counts a real run logs, per
// base, and what each base would receive by object type; a damaged archive; and in
// every case nothing changed in the prefix, source or target directories.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "log/messages.h"
#include "platform/cp1251.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "run/example_exchange.h"
#include "testing/exchange_fixture.h"

namespace {

using testing_support::CapturedRun;
using testing_support::TreeListing;
using testing_support::WriteBytes;
using Lines = std::vector<std::string>;

std::string Text(std::string_view piece) {
  return std::string(piece);
}

// The lines of a base's own steps and the filters' counts, as the log writes them.
bool IsBaseLine(const std::string& line) {
  return line.starts_with("-") || line.starts_with(Text(msg::kDocumentsBefore).substr(0, 15));
}

// A base's line: "-", its name, the message.
std::string BaseLine(std::string_view utf8Name, std::string_view message) {
  std::string line = "-";
  line += Cp(utf8Name);
  line += message;
  return line;
}

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The scratch directory the report names: it must be gone afterwards.
std::string ScratchOf(const Lines& report) {
  for (const std::string& line : report) {
    if (line.starts_with(msg::kReportScratch))
      return line.substr(std::string_view(msg::kReportScratch).size());
  }
  return {};
}

class ExampleDryRun : public ExampleExchange {};

TEST_F(ExampleDryRun, ReportsWhatARunLogsAndChangesNothing) {
  const std::string before = TreeListing(rootDir);
  Lines report;
  CapturedRun dry = RunReport("--dry-run", report);
  EXPECT_EQ(dry.status, 0) << Utf8FromCp1251(dry.out) << dry.err;
  EXPECT_EQ(dry.err, "");
  EXPECT_EQ(TreeListing(rootDir), before);
  const std::string scratch = ScratchOf(report);
  ASSERT_FALSE(scratch.empty());
  EXPECT_FALSE(PathExists(scratch));
  EXPECT_NE(scratch.find("exfilter-dry-run-"), std::string::npos);
  EXPECT_NE(scratch.rfind(inDir, 0), 0u);
  EXPECT_NE(scratch.rfind(outDir, 0), 0u);

  // What each base would receive, by type: Север keeps invoices of "Склад 1" and "Склад
  // 2" and no bills, no beer rows, the counterparties "Север" and "Все".
  for (const char* line : {
           "       Накладная: 3 - 2",
           "       Счет: 1 - 0",
           "       Товары: 6 - 4",
           "       Контрагенты: 3 - 2",
           "     Справочник 214: поле 8 заменено на \"0|0|\" у получаемых элементов - 2",
       }) {
    EXPECT_TRUE(Contains(report, Cp(line))) << line;
  }
  EXPECT_TRUE(Contains(report, Text(msg::kReportBaseDelivered) + JoinPath(outDir, "sever.zip")));
  EXPECT_EQ(report.back(), Cp("Итог: баз будет выгружено - 3, с ошибками - 0, отключено - 1, "
                              "правил без совпадений - 0"));

  // The real run logs the same lines for every base, and then writes and packs.
  EXPECT_EQ(Run(), 0);
  Lines logged;
  for (const std::string& line : Log()) {
    if (IsBaseLine(line) && !line.ends_with(msg::kWriteStarted) &&
        !line.ends_with(msg::kWriteFinished))
      logged.push_back(line);
  }
  Lines reported;
  std::copy_if(report.begin(), report.end(), std::back_inserter(reported), IsBaseLine);
  EXPECT_EQ(reported, logged);
  EXPECT_EQ(logged.size(), 3u * 8u);
}

TEST_F(ExampleDryRun, ADamagedArchiveIsAFailureWithItsReason) {
  const std::string damaged = JoinPath(inDir, "yug.tar.gz");
  std::string bytes = testing_support::ReadBytes(damaged);
  ASSERT_GT(bytes.size(), 40u);
  bytes.resize(bytes.size() / 2);  // cut short
  ASSERT_TRUE(WriteBytes(damaged, bytes));
  const std::string before = TreeListing(rootDir);

  Lines report;
  CapturedRun dry = RunReport("--dry-run", report);
  EXPECT_EQ(dry.status, 2);
  auto failure = std::find(report.begin(), report.end(), BaseLine("Юг", msg::kUnpackFailed));
  ASSERT_NE(failure, report.end());
  ASSERT_NE(failure + 1, report.end());
  const std::string reason = *(failure + 1);
  EXPECT_TRUE(reason.starts_with("     " + Text(msg::kReasonArchiverCode)))
      << Utf8FromCp1251(reason);
  EXPECT_TRUE(Contains(report, Text(msg::kReportBaseNotDelivered)));
  EXPECT_EQ(report.back(), Cp("Итог: баз будет выгружено - 2, с ошибками - 1, отключено - 1, "
                              "правил без совпадений - 0"));
  // Nothing left behind: not in the directories of the run, not in the scratch place.
  EXPECT_EQ(TreeListing(rootDir), before);
  EXPECT_FALSE(PathExists(ScratchOf(report)));

  // The run meets the same failure, for the same reason.
  EXPECT_EQ(Run(), 2);
  Lines log = Log();
  auto logged = std::find(log.begin(), log.end(), *failure);
  ASSERT_NE(logged, log.end());
  ASSERT_NE(logged + 1, log.end());
  EXPECT_EQ(*(logged + 1), reason);
}

TEST_F(ExampleDryRun, WhatWouldStopARunOrFailABase) {
  // A missing archive, and a target directory that is not there.
  std::filesystem::remove(JoinPath(inDir, "zapad.7z"));
  std::filesystem::remove_all(outDir);
  Lines report;
  EXPECT_EQ(RunReport("--dry-run", report).status, 2);
  auto unpacking = std::find(report.begin(), report.end(), BaseLine("Запад", msg::kUnpackFailed));
  ASSERT_NE(unpacking, report.end());
  EXPECT_TRUE((unpacking + 1)
                  ->starts_with("     " + Text(msg::kReasonArchiveMissing) +
                                JoinPath(inDir, "zapad.7z") + "): "));
  auto packing = std::find(report.begin(), report.end(), BaseLine("Север", msg::kPackFailed));
  ASSERT_NE(packing, report.end());
  EXPECT_EQ(*(packing + 1), "     " + Text(msg::kReasonTargetDirMissing) + outDir + ")");
  EXPECT_FALSE(PathExists(outDir));

  // No rule file: the run would stop at once.
  std::filesystem::remove(prefix + "1C_TELK2.dat");
  EXPECT_EQ(RunReport("--dry-run", report).status, 1);
  EXPECT_EQ(report, (Lines{Text(msg::kReportDryRunTitle) + prefix, Text(msg::kNoRuleFile),
                           "     " + Text(msg::kReasonFileMissing) + prefix + "1C_TELK2.dat)"}));
  EXPECT_FALSE(PathExists(prefix + "log.txt"));
}

// Each rule line with what it met over the bases filtered: the mistakes that meet no
// record, or never match one, are marked and counted; the rules that act are not.
TEST_F(ExampleDryRun, EachRuleLineWithWhatItMet) {
  const std::string data(testing_support::exchange::kExchange);
  MakeArchive(JoinPath(inDir, "b1.zip"), {{"1CV77.DAT", data}});
  MakeArchive(JoinPath(inDir, "b2.zip"), {{"1CV77.DAT", data}});
  WriteBases({"1,B1,b1.zip", "1,B2,b2.zip", "0,B3,b3.zip"});
  WriteRuleLines({
      "B1,1,inv,1",                     // a type in lower case
      "B1,1,Inv,3,2,A",                 // an unquoted value
      "B1,1,Inv,3,2,\"B\"",             // removes the second document
      "B1,2,214,3,12,\"1\"",            // a field past the record's end
      "",                               // no rule
      "B1,3,Goods,5,1,\"g0\", \"g2\"",  // a blank after the comma
      "B1,3,Goods,2,1,\"g1\"",          // removes row g2
      "B2,1,Inv,3,2,\"B\"",             // the same rule for another base
      "B3,1,Inv,1",                     // a base the dry run does not filter
  });
  Lines report;
  EXPECT_EQ(RunReport("--dry-run", report).status, 0);

  const std::string never = Text(msg::kReportRuleNeverApplied);
  const std::string unmatched = Text(msg::kReportRuleNeverMatched);
  auto line = [](int number, std::string_view rule, int applied, int matched, int removed,
                 const std::string& mark = {}) {
    return Text(msg::kReportRuleLine) + std::to_string(number) + ": " + std::string(rule) +
           Text(msg::kReportRuleApplied) + std::to_string(applied) + Text(msg::kReportRuleMatched) +
           std::to_string(matched) + Text(msg::kReportRuleRemoved) + std::to_string(removed) + mark;
  };
  const Lines expected = {
      Text(msg::kReportRulesTitle),
      line(1, "B1,1,inv,1", 0, 0, 0, never),
      line(2, "B1,1,Inv,3,2,A", 2, 0, 0, unmatched),
      line(3, "B1,1,Inv,3,2,\"B\"", 2, 1, 1),
      line(4, "B1,2,214,3,12,\"1\"", 1, 0, 0, unmatched),
      line(6, "B1,3,Goods,5,1,\"g0\", \"g2\"", 2, 0, 0, unmatched),
      line(7, "B1,3,Goods,2,1,\"g1\"", 2, 1, 1),
      line(8, "B2,1,Inv,3,2,\"B\"", 2, 1, 1),
      Text(msg::kReportRuleLine) + "9: B3,1,Inv,1" + Text(msg::kReportRuleBaseNotFiltered),
      Cp("Итог: баз будет выгружено - 2, с ошибками - 0, отключено - 1, правил без совпадений - 4"),
  };
  ASSERT_GE(report.size(), expected.size());
  EXPECT_EQ(Lines(report.end() - static_cast<long>(expected.size()), report.end()), expected);
  // The rules did what they were counted doing: B1 kept one document and one row.
  EXPECT_TRUE(Contains(report, Cp("       Inv: 2 - 1")));
  EXPECT_TRUE(Contains(report, Cp("       Goods: 2 - 1")));
}

#ifndef _WIN32
// What is not a regular file in the place of a source archive or a configuration file
// is refused at once, with the reason a run gives, and never waited on.
TEST_F(ExampleDryRun, WhatIsNotARegularFileIsRefusedAsARunRefusesIt) {
  const std::string archive = JoinPath(inDir, "zapad.7z");
  std::filesystem::remove(archive);
  ASSERT_EQ(mkfifo(archive.c_str(), 0600), 0);
  const std::string notRegular = "     " + Text(msg::kReasonNotRegularFile) + archive + ")";
  Lines report;
  EXPECT_EQ(RunReport("--dry-run", report).status, 2);
  auto unpacking = std::find(report.begin(), report.end(), BaseLine("Запад", msg::kUnpackFailed));
  ASSERT_NE(unpacking, report.end());
  ASSERT_NE(unpacking + 1, report.end());
  EXPECT_EQ(*(unpacking + 1), notRegular) << Utf8FromCp1251(*(unpacking + 1));
  EXPECT_EQ(Run(), 2);
  Lines log = Log();
  auto logged = std::find(log.begin(), log.end(), *unpacking);
  ASSERT_NE(logged, log.end());
  ASSERT_NE(logged + 1, log.end());
  EXPECT_EQ(*(logged + 1), notRegular);

  const std::string baseList = prefix + "1C_BASE2.dat";
  std::filesystem::remove(baseList);
  ASSERT_EQ(mkfifo(baseList.c_str(), 0600), 0);
  EXPECT_EQ(RunReport("--dry-run", report).status, 1);
  EXPECT_EQ(report, (Lines{Text(msg::kReportDryRunTitle) + prefix, Text(msg::kLoadingRuleFile),
                           Text(msg::kCannotOpenBaseList),
                           "     " + Text(msg::kReasonNotRegularFile) + baseList + ")"}));
}
#endif

}  // namespace
