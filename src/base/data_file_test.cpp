// The data file of a work directory: its lookup and the check of its form.
#include "base/data_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "brace/reader.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WriteFile;

TEST(FindDataFile, PrefersTheFirstNameAndTheExactSpelling) {
  struct Case {
    std::vector<std::string> files;
    std::string found;  // empty: none
  };
  const std::vector<Case> cases = {
      {{"1CV77.DAT"}, "1CV77.DAT"},
      {{"1Cv77Chs.dat"}, "1Cv77Chs.dat"},
      {{"1Cv77Chs.dat", "1CV77.DAT"}, "1CV77.DAT"},
      {{"1cv77.dat"}, "1cv77.dat"},
#ifndef _WIN32  // two files only where letter case tells names apart
      {{"1cv77.dat", "1CV77.DAT"}, "1CV77.DAT"},
#endif
      {{"1CV77CHS.DAT", "other.txt"}, "1CV77CHS.DAT"},
      {{"1CV77.DAT.bak", "x1CV77.DAT", "1CV77"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    testing_support::TempDir temp;
    for (const std::string& name : c.files)
      WriteFile(temp.path / name, "x");
    std::string work = temp.path.string() + "/";
    std::string path;
    SystemError error;
    bool found = FindDataFile(work, path, error) == DataFileSearch::kFound;
    EXPECT_EQ(found, !c.found.empty()) << c.found;
    if (found) {
      EXPECT_EQ(path, work + c.found);
    }
  }
  // A directory that cannot be listed hands its reason back.
  std::string path;
  SystemError error;
  EXPECT_EQ(FindDataFile("/nonexistent-work-directory/", path, error), DataFileSearch::kUnlisted);
  EXPECT_TRUE(IsNotFoundError(error));
}

TEST(FindExchangeFault, TellsCompleteTextsFromTheRest) {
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
    const BraceRead read = ParseBraceText(c.text);
    EXPECT_EQ(FindExchangeFault(read.tree, read.depth), c.fault) << c.text;
    EXPECT_EQ(IsCompleteExchange(read.tree, read.depth), c.fault == ExchangeFault::kNone) << c.text;
  }
  // A file beyond the tree's limits (here made small) is never taken for a complete one,
  // whichever limit it passes.
  const std::string complete = "{H,{\"Documents\",{T,{r}}}}";
  const BraceRead within = ParseBraceText(complete, BraceLimits{complete.size(), 8, 11});
  EXPECT_TRUE(IsCompleteExchange(within.tree, within.depth));
  for (BraceLimits limits : {BraceLimits{complete.size() - 1, 8, 11}, BraceLimits{100, 7, 11},
                             BraceLimits{100, 8, 10}}) {
    const BraceRead beyond = ParseBraceText(complete, limits);
    EXPECT_EQ(FindExchangeFault(beyond.tree, beyond.depth), ExchangeFault::kTooLarge)
        << limits.bytes << " " << limits.items << " " << limits.textBytes;
  }
}

}  // namespace
