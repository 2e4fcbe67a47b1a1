// The operator's time limit for archiver calls: what EXFILTER_ARCHIVER_SECONDS may say.
#include "run/archiver_seconds.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace {

TEST(ArchiverSeconds, APositiveWholeNumberOrNothing) {
  const std::vector<std::pair<std::string_view, long long>> cases = {
      {"3", 3},  {"600", 600}, {"0", 0},
      {"", 0},   {"-5", 0},    {"3s", 0},
      {" 3", 0}, {"1.5", 0},   {"99999999999999999999", 0},
  };
  for (const auto& [text, seconds] : cases)
    EXPECT_EQ(ArchiverSeconds(text), seconds) << text;
}

}  // namespace
