// The data file of a work directory: the check of its form.
#include "base/data_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "config/rules.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WriteFile;

// Filters the data file text written at a temporary path with no rules; gives the
// outcome and what lies in the directory afterwards.
struct FilteredFile {
  DataFileOutcome outcome;
  std::string data;                  // the data file's bytes afterwards
  std::vector<std::string> entries;  // the directory's entries afterwards
  int opened = 0;
};

FilteredFile FilterText(const std::string& text, bool write = true,
                        const std::vector<std::string>& others = {}) {
  testing_support::TempDir temp;
  const fs::path data = temp.path / "1CV77.DAT";
  WriteFile(data, text);
  for (const std::string& name : others)
    WriteFile(temp.path / name, "member");
  static const RuleTable rules = BuildRuleTable("B,1,D,1\n");
  FilteredFile filtered;
  filtered.outcome = FilterDataFile(data.string(), write, PassSettings{"B", rules},
                                    [&filtered] { ++filtered.opened; });
  filtered.data = testing_support::ReadFile(data);
  for (const auto& entry : fs::directory_iterator(temp.path))
    filtered.entries.push_back(entry.path().filename().string());
  std::sort(filtered.entries.begin(), filtered.entries.end());
  for (const std::string& name : others)
    EXPECT_EQ(testing_support::ReadFile(temp.path / name), "member") << name;
  return filtered;
}

TEST(FilterDataFile, TellsCompleteTextsFromTheRest) {
  struct Case {
    const char* text;
    ExchangeFault fault;
  };
  const std::vector<Case> cases = {
      {"{H,{\"Documents\",{T,{r}}}}", ExchangeFault::kNone},
      {"{H}", ExchangeFault::kNone},
      {"junk{H,{\"References\"}}", ExchangeFault::kNone},         // text before the outermost group
      {"{H,{\"Documents\",{T,{r}}}", ExchangeFault::kOpenLists},  // ends inside the root list
      {"{H}}", ExchangeFault::kUnmatchedClose},                   // a "}" with no list open
      {"", ExchangeFault::kNoOuterGroup},
      {"{H}x}", ExchangeFault::kUnmatchedClose},  // the top list ends with a text item
      {"x}", ExchangeFault::kUnmatchedClose},
      {"{{\"Documents\",{T}}}", ExchangeFault::kRootNotText},  // the root list begins with a group
      {"{}", ExchangeFault::kRootNotText},                     // an empty root list
  };
  for (const Case& c : cases) {
    const FilteredFile filtered = FilterText(c.text);
    EXPECT_TRUE(filtered.outcome.opened);
    EXPECT_EQ(filtered.opened, 1);
    EXPECT_EQ(filtered.outcome.pass.fault, c.fault) << c.text;
    EXPECT_EQ(filtered.outcome.Succeeded(), c.fault == ExchangeFault::kNone) << c.text;
    // A faulty file stays as it was, and the new one is gone.
    if (c.fault != ExchangeFault::kNone) {
      EXPECT_EQ(filtered.data, c.text);
    }
    EXPECT_EQ(filtered.entries, std::vector<std::string>{"1CV77.DAT"}) << c.text;
  }
  EXPECT_EQ(FilterText("{H,{\"Documents\",{T,{r}}").outcome.pass.openLists, 2);
}

TEST(FilterDataFile, ReplacesTheDataFileOnlyWithTheWholeResult) {
  const std::string text = "{H,\r\n{\"Documents\",\r\n{D,\r\n{r}},\r\n{E,\r\n{s}}}}\r\n";
  const std::string filtered = "{H,\r\n{\"Documents\",\r\n{E,\r\n{s}}}}\r\n";
  // A file of the archive named as the new file would be is not written over.
  const FilteredFile run = FilterText(text, true, {"1CV77.DAT.exfilter-new"});
  EXPECT_TRUE(run.outcome.Succeeded());
  EXPECT_EQ(run.data, filtered);
  EXPECT_EQ(run.outcome.pass.documents, (FilterCounts{2, 1}));
  EXPECT_EQ(run.entries, (std::vector<std::string>{"1CV77.DAT", "1CV77.DAT.exfilter-new"}));
  // A later outermost group starts the output anew: only the last is written.
  EXPECT_EQ(FilterText("{G,{\"Documents\",{E,{s}}}}\r\n" + text).data, filtered);
  // Without writing, the data file stays and nothing is added.
  const FilteredFile dry = FilterText(text, false);
  EXPECT_TRUE(dry.outcome.Succeeded());
  EXPECT_EQ(dry.data, text);
  EXPECT_EQ(dry.outcome.pass.documents, (FilterCounts{2, 1}));
  EXPECT_EQ(dry.entries, std::vector<std::string>{"1CV77.DAT"});
}

// A file of several megabytes is read in views of a few megabytes each: records that
// straddle the views' edges, and the last view short, come out as a whole read gives.
TEST(FilterDataFile, AFileReadInManyViews) {
  std::string text = "{H,\r\n{\"Documents\",\r\n";
  std::string expected = text;
  const int kDocuments = 4000;
  for (int i = 0; i < kDocuments; ++i) {
    const bool kept = i % 3 != 0 || i == kDocuments - 1;
    const std::string document = std::string("{") + (kept ? "E" : "D") + ",\r\n{" +
                                 std::string(1 + (i * 7919) % 6000, 'a' + i % 26) + "}}" +
                                 (i + 1 < kDocuments ? ",\r\n" : "");
    text += document;
    if (kept)
      expected += document;
  }
  text += "}}\r\n";
  expected += "}}\r\n";
  ASSERT_GT(text.size(), std::size_t{10} << 20);
  const FilteredFile run = FilterText(text);
  EXPECT_TRUE(run.outcome.Succeeded());
  EXPECT_EQ(run.outcome.pass.documents, (FilterCounts{kDocuments, kDocuments - 1333}));
  EXPECT_TRUE(run.data == expected) << run.data.size() << " bytes against " << expected.size();
}

TEST(FilterDataFile, ADataFileThatDoesNotOpen) {
  testing_support::TempDir temp;
  int opened = 0;
  static const RuleTable rules;
  const DataFileOutcome outcome = FilterDataFile((temp.path / "missing").string(), true,
                                                 PassSettings{"B", rules}, [&opened] { ++opened; });
  EXPECT_FALSE(outcome.opened);
  EXPECT_TRUE(IsNotFoundError(outcome.error));
  EXPECT_EQ(opened, 0);
}

// Opt-in (--gtest_also_run_disabled_tests): a data file beyond 2 GiB and 4 GiB, which
// 32-bit offsets or counts would not reach, filtered through and checked byte by byte.
// Needs about 7 GB of disk in the temporary directory.
TEST(FilterDataFile, DISABLED_LargerThanFourGibibytes) {
  const std::string head = "{\"HDR\",\r\n{\"Documents\",\r\n";
  const std::string keep = "{Inv,\r\n{\"17\",\"A\",\"2026-12-22\",\"paid\"}},\r\n";
  const std::string drop = "{Inv,\r\n{\"18\",\"B\",\"2026-12-22\",\"open\"}},\r\n";
  const std::string tail = "{Inv,\r\n{\"last\",\"A\"}}}}\r\n";
  constexpr int kRepeats = 16384;
  std::string block;
  for (int i = 0; i < kRepeats; ++i)
    block += keep + drop;
  const std::uint64_t blocks = ((std::uint64_t{9} << 29) / block.size()) + 1;  // 4.5 GiB
  testing_support::TempDir temp;
  const std::string data = (temp.path / "1CV77.DAT").string();
  {
    std::FILE* file = std::fopen(data.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    bool written = std::fwrite(head.data(), 1, head.size(), file) == head.size();
    for (std::uint64_t i = 0; i < blocks && written; ++i)
      written = std::fwrite(block.data(), 1, block.size(), file) == block.size();
    written = written && std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
    ASSERT_TRUE(std::fclose(file) == 0 && written);
  }
  static const RuleTable rules = BuildRuleTable("B,1,Inv,2,2,\"A\"\n");
  const DataFileOutcome outcome = FilterDataFile(data, true, PassSettings{"B", rules}, [] {});
  ASSERT_TRUE(outcome.Succeeded());
  const long long documents = static_cast<long long>(blocks) * 2 * kRepeats + 1;
  EXPECT_EQ(outcome.pass.documents, (FilterCounts{documents, documents / 2 + 1}));
  // The result read back: the head, the kept documents, the tail.
  std::string kept;
  for (int i = 0; i < kRepeats; ++i)
    kept += keep;
  std::FILE* file = std::fopen(data.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string piece;
  auto next = [&](std::size_t size) {
    piece.resize(size);
    piece.resize(std::fread(piece.data(), 1, size, file));
    return piece;
  };
  bool same = next(head.size()) == head;
  for (std::uint64_t i = 0; i < blocks && same; ++i)
    same = next(kept.size()) == kept;
  same = same && next(tail.size() + 1) == tail;
  std::fclose(file);
  EXPECT_TRUE(same);
}

}  // namespace
