// The data file of a work directory: the check of its form.
#include "base/data_file.h"

#include <gtest/gtest.h>

#include "brace/reader.h"

namespace {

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
