// The one pipeline behind the run and the dry run, called in this process: for the same
// base both give the same lines, up to where the run writes and packs; and a fault
// while the data file is processed ends the base with its own failure line.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/archiver_program.h"
#include "base/pipeline.h"
#include "log/messages.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "testing/exchange_fixture.h"
#include "testing/test_support.h"
#include "testing/whole_run.h"

namespace {

using namespace testing_support::exchange;
using testing_support::Files;
using testing_support::Message;
using Lines = std::vector<std::string>;

// Lines as the log and the report hold them: a reason line behind five blanks.
struct Recorded {
  Lines lines;
  int tallies = 0;  // how often the dry run's account of the filters came
  int warnings = 0;

  BaseLines Sink() {
    return {[this](std::string_view line) { lines.emplace_back(line); },
            [this](std::string_view reason) { lines.push_back("     " + std::string(reason)); },
            [this](std::string_view warning) {
              lines.push_back("     " + std::string(warning));
              ++warnings;
            },
            [this](const FilterTally&) { ++tallies; },
            /*mayDeliver=*/{}};
  }
};

class PipelineLines : public testing_support::WholeRunTest {
 protected:
  void SetUp() override {
    WholeRunTest::SetUp();
    ASSERT_EQ(CreateNewDirectory(scratch), CreateDirResult::kCreated);
  }

  PipelineSettings Settings(bool dryRun) const {
    return {inDir, outDir, FindArchiver(), BuildRuleTable(kRules),
            dryRun ? scratch : std::string()};
  }

  const BaseEntry entry{true, "B1", "b1.zip", false};
  const std::string scratch = JoinPath(rootDir, "scratch");
};

TEST_F(PipelineLines, TheRunAndTheDryRunSayTheSameUpToWritingAndPacking) {
  struct Case {
    const char* name;
    Files archive;  // empty: no archive at all, or the bytes of raw
    std::string raw;
    bool delivered;
    Lines warnings;  // before the delivery
  };
  const std::vector<Case> cases = {
      {"filtered and delivered", {{"1CV77.DAT", std::string(kExchange)}}, "", true, {}},
      {"delivered with a data-file warning",
       {{"1CV77.DAT", std::string(kExchange)}, {"1Cv77Chs.dat", "x"}},
       "",
       true,
       {Reason({msg::kWarningPrefix, msg::kWarnSecondDataFile, "1Cv77Chs.dat",
                msg::kWarnSecondDataFileUnfiltered, JoinPath(JoinPath(inDir, "TEMP0"), "1CV77.DAT"),
                ")"})}},
      {"no archive", {}, "", false, {}},
      {"a damaged archive", {}, "PK\x03\x04 and nothing after it", false, {}},
      {"no data file in the archive", {{"readme.txt", "x"}}, "", false, {}},
      {"not one complete brace text", {{"1CV77.DAT", "{\"HDR\",\r\n{"}}, "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string archive = JoinPath(inDir, "b1.zip");
    DeleteFileEntry(archive);
    if (!c.archive.empty())
      MakeArchive(archive, c.archive);
    if (!c.raw.empty()) {
      ASSERT_TRUE(testing_support::WriteBytes(archive, c.raw));
    }

    Recorded dry;
    EXPECT_EQ(ProcessBase(Settings(true), entry, dry.Sink()), c.delivered);
    Recorded run;
    EXPECT_EQ(ProcessBase(Settings(false), entry, run.Sink()), c.delivered);

    // The run's work directory is in the source directory, the dry run's in its own.
    for (std::string& line : dry.lines) {
      const std::string from = JoinPath(scratch, "TEMP0");
      if (std::size_t at = line.find(from); at != std::string::npos)
        line.replace(at, from.size(), JoinPath(inDir, "TEMP0"));
    }
    Lines shared = run.lines;
    Lines dryShared = dry.lines;
    if (c.delivered) {
      // The run writes and packs, the dry run accounts for the filters and names the
      // target.
      Lines filtered = SuccessLines("B1", 1);
      EXPECT_EQ(shared, Concat({filtered, c.warnings, {Delivered(JoinPath(outDir, "b1.zip"))}}));
      filtered.resize(filtered.size() - 2);  // the lines of the writing
      shared = Concat({filtered, c.warnings});
      ASSERT_FALSE(dryShared.empty());
      EXPECT_EQ(dryShared.back(), Message({msg::kReportBaseDelivered, JoinPath(outDir, "b1.zip")}));
      dryShared.pop_back();
      EXPECT_EQ(dry.tallies, 1);
    } else {
      EXPECT_EQ(dry.tallies, 0);
    }
    EXPECT_EQ(dryShared, shared);
    EXPECT_EQ(run.tallies, 0);
    DeleteFileEntry(JoinPath(outDir, "b1.zip"));
  }
}

TEST_F(PipelineLines, AFaultWhileTheDataFileIsProcessedHasItsOwnFailureLine) {
  MakeArchive(JoinPath(inDir, "b1.zip"), {{"1CV77.DAT", std::string(kExchange)}});
  const std::string data = JoinPath(JoinPath(inDir, "TEMP0"), "1CV77.DAT");
  struct Case {
    const char* name;
    std::function<void()> fault;
    Lines last;  // the failure line and its reason
  };
  const std::vector<Case> cases = {
      {"memory ran out",
       [] { throw std::bad_alloc(); },
       {PathLine("B1", msg::kOutOfMemory, data), Reason({msg::kReasonMemoryExhausted})}},
      {"another fault",
       [] { throw std::runtime_error("broken"); },
       {PathLine("B1", msg::kProcessingFailed, data),
        Reason({msg::kReasonProcessingFault, "broken"})}},
      {"a fault that is no exception class",
       [] { throw 7; },
       {PathLine("B1", msg::kProcessingFailed, data), Reason({msg::kReasonProcessingFault})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded run;
    BaseLines lines = run.Sink();
    // The fault strikes once the documents are being filtered.
    lines.line = [&run, &c](std::string_view line) {
      run.lines.emplace_back(line);
      if (line == Line("B1", msg::kDocuments))
        c.fault();
    };
    EXPECT_FALSE(ProcessBase(Settings(false), entry, lines));
    Lines expected = {Line("B1", msg::kArchiveStarted), Line("B1", msg::kLoading),
                      Line("B1", msg::kDocuments)};
    expected.insert(expected.end(), c.last.begin(), c.last.end());
    EXPECT_EQ(run.lines, expected);
    // The base is abandoned: its work directory gone, nothing delivered.
    EXPECT_FALSE(PathExists(JoinPath(inDir, "TEMP0")));
    EXPECT_FALSE(PathExists(JoinPath(outDir, "b1.zip")));
  }
}

}  // namespace
