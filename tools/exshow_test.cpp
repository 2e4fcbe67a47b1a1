// exshow against the run log: the same counts for the same file, and an empty catalog
// group counted as nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

using testing_support::CapturedRun;
using testing_support::RunCaptured;
using testing_support::TempDir;

struct ShowCase {
  const char* name;
  std::string data;
  std::string expected;  // exshow's output
};

TEST(Exshow, CountsAsTheLogCounts) {
  const std::vector<ShowCase> cases = {
      {"two catalogs: their type items are counted, as in the log",
       "{\"H\",{\"Documents\",{Inv,{\"1\"},{S,{G,{Goods,{\"g1\"},{\"g2\"}}}}}},"
       "{\"References\",{Cat,{\"a\"},{\"b\"}},{Unit,{\"u\"}}}}",
       "documents: 1\n"
       "  Inv: \"1\"\n"
       "      Goods: \"g1\"\n"
       "      Goods: \"g2\"\n"
       "catalog items (with each catalog's type item, as in the log): 5\n"
       "  Cat: \"a\"\n"
       "  Cat: \"b\"\n"
       "  Unit: \"u\"\n"},
      {"empty catalog groups count nothing", "{\"H\",{\"References\",{},{}}}",
       "catalog items (with each catalog's type item, as in the log): 0\n"},
  };
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing_support::WriteFile(dir / "1CV77.DAT", c.data);
    CapturedRun run =
        RunCaptured({testing_support::BuildProgram("exshow"), dir / "1CV77.DAT"}, dir.Native());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.expected);
  }
}

}  // namespace
