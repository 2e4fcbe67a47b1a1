// Whole runs over data files that the rules cannot work on as meant: each data-file
// warning with its exact line, where the run writes it; and, where letter case tells
// names apart, two spellings of one data file name failing the base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/messages.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "testing/exchange_fixture.h"
#include "testing/test_support.h"
#include "testing/whole_run.h"

namespace {

using testing_support::Files;
using testing_support::Message;
using namespace testing_support::exchange;
using Lines = std::vector<std::string>;

// The exit status of a run that delivered every base and warned.
constexpr int kStatusWhenWarned = 3;

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  return text.replace(text.find(from), from.size(), to);
}

class DataFileWarningRuns : public testing_support::WholeRunTest {
 protected:
  void SetUp() override {
    WholeRunTest::SetUp();
    WriteBases({"1,B1,b1.zip"});
  }

  std::string WorkFile(std::string_view name) const {
    return JoinPath(JoinPath(inDir, "TEMP0"), name);
  }
  std::string Warning(std::string_view text, std::string_view name) const {
    return Reason({msg::kWarningPrefix, text, WorkFile(name), ")"});
  }
  std::string Target() const { return JoinPath(outDir, "b1.zip"); }
};

TEST_F(DataFileWarningRuns, EachWarningBeforeTheDeliveryLine) {
  const std::string data(kExchange);
  const std::string noDocuments = Replaced(data, "\"Documents\"", "\"Documenty\"");
  const std::string noReferences = Replaced(data, "\"References\"", "\"Spravochniki\"");
  // The header's name in UTF-8 Cyrillic: "Заголовок".
  const std::string utf8 = Replaced(
      data, "HDR", "\xD0\x97\xD0\xB0\xD0\xB3\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE\xD0\xBA");
  const std::string catalogRule = "B1,2,214,2,1,\"1\"\r\n";
  // The filter's lines about kExchange, a group taken away where it is missing.
  const Lines withoutDocuments = {
      Line("B1", msg::kArchiveStarted),   Line("B1", msg::kLoading),
      Line("B1", msg::kDocuments),        Line("B1", msg::kCatalogs),
      Count(msg::kCatalogItemsBefore, 2), Count(msg::kCatalogItemsAfter, 2),
      Line("B1", msg::kWriteStarted),     Line("B1", msg::kWriteFinished)};
  Lines withoutReferences = SuccessLines("B1", 1);
  withoutReferences.erase(withoutReferences.begin() + 6, withoutReferences.begin() + 8);
  struct Case {
    const char* name;
    std::string rules;
    Files archive;
    Lines filterLines;  // up to the warnings
    Lines warnings;
  };
  const std::vector<Case> cases = {
      {"document rules, the Documents group renamed",
       std::string(kRules),
       {{"1CV77.DAT", noDocuments}},
       withoutDocuments,
       {Warning(msg::kWarnNoDocumentsGroup, "1CV77.DAT")}},
      {"catalog rules and no References group",
       std::string(kRules) + catalogRule,
       {{"1CV77.DAT", noReferences}},
       withoutReferences,
       {Warning(msg::kWarnNoCatalogsGroup, "1CV77.DAT")}},
      {"a group missing that no rule of the base needs",
       std::string(kRules),
       {{"1CV77.DAT", noReferences}},
       withoutReferences,
       {}},
      {"a data file in UTF-8",
       std::string(kRules),
       {{"1CV77.DAT", utf8}},
       SuccessLines("B1", 1),
       {Warning(msg::kWarnDataUtf8, "1CV77.DAT")}},
      // It reads as one brace text, and no header is what the filters look for.
      {"a data file in UTF-16",
       std::string(kRules),
       {{"1CV77.DAT", testing_support::Utf16OfAscii(data)}},
       {},
       {Warning(msg::kWarnDataUtf16, "1CV77.DAT"),
        Warning(msg::kWarnNoDocumentsGroup, "1CV77.DAT")}},
      {"the second data file beside the first",
       std::string(kRules),
       {{"1CV77.DAT", data}, {"1cv77chs.dat", data}},
       SuccessLines("B1", 1),
       {Reason({msg::kWarningPrefix, msg::kWarnSecondDataFile, "1cv77chs.dat",
                msg::kWarnSecondDataFileUnfiltered, WorkFile("1CV77.DAT"), ")"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileEntry(prefix + "log.txt");
    DeleteFileEntry(Target());
    DeleteFileEntry(JoinPath(inDir, "b1.zip"));
    WriteRules(c.rules);
    MakeArchive(JoinPath(inDir, "b1.zip"), c.archive);

    EXPECT_EQ(Run(), c.warnings.empty() ? 0 : kStatusWhenWarned);

    const Lines log = Log();
    if (c.filterLines.empty()) {
      // Only where the warnings stand: right before the delivery line.
      const Lines expected = Concat({c.warnings, {Delivered(Target())}, {SummaryLine({1, 0, 0})}});
      ASSERT_GT(log.size(), expected.size());
      EXPECT_EQ(Lines(log.end() - 1 - expected.size(), log.end() - 1), expected);
    } else {
      EXPECT_EQ(log, Framed(Concat({c.filterLines, c.warnings, {Delivered(Target())}}), {1, 0, 0}));
    }
  }
}

#ifndef _WIN32  // two such files only where letter case tells names apart
TEST_F(DataFileWarningRuns, TwoSpellingsOfOneDataFileNameFailTheBase) {
  WriteRules(kRules);
  const std::string data(kExchange);
  struct Case {
    Files archive;
    std::string twin, otherTwin;
  };
  const std::vector<Case> cases = {
      {{{"1CV77.DAT", data}, {"1cv77.dat", data}}, "1CV77.DAT", "1cv77.dat"},
      {{{"1Cv77Chs.dat", data}, {"1CV77CHS.DAT", data}, {"1CV77.DAT", data}},
       "1CV77CHS.DAT",
       "1Cv77Chs.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.twin + " " + c.otherTwin);
    DeleteFileEntry(prefix + "log.txt");
    const std::string archive = JoinPath(inDir, "b1.zip");
    DeleteFileEntry(archive);
    MakeArchive(archive, c.archive);

    EXPECT_EQ(Run(), 2);

    EXPECT_EQ(Log(), Framed({Line("B1", msg::kArchiveStarted), Line("B1", msg::kUnpackFailed),
                             Reason({msg::kReasonTwinDataFiles, c.twin, msg::kAnd, c.otherTwin,
                                     " (", archive, ")"})},
                            {0, 1, 0}));
    EXPECT_FALSE(PathExists(Target()));
    EXPECT_FALSE(PathExists(JoinPath(inDir, "TEMP0")));
  }
}
#endif

}  // namespace
