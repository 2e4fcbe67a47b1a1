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
    bool found = FindDataFile(work, path);
    EXPECT_EQ(found, !c.found.empty()) << c.found;
    if (found) {
      EXPECT_EQ(path, work + c.found);
    }
  }
}

TEST(IsCompleteExchange, TellsCompleteTextsFromTheRest) {
  struct Case {
    const char* text;
    bool complete;
  };
  const std::vector<Case> cases = {
      {"{H,{\"Documents\",{T,{r}}}}", true},
      {"{H}", true},
      {"junk{H,{\"References\"}}", true},     // text before the outermost group
      {"{H,{\"Documents\",{T,{r}}}", false},  // ends inside the root list
      {"{H}}", false},                        // a "}" with no list open
      {"", false},
      {"{H}x}", false},                  // the top list ends with a text item
      {"{{\"Documents\",{T}}}", false},  // the root list begins with a group
      {"{}", false},                     // an empty root list
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCompleteExchange(ParseBraceText(c.text)), c.complete) << c.text;
  }
}

}  // namespace
