// Replays every input kept in the tree through its fuzz target: the seed corpus of each
// target and every input that ever broke something (regressions/), so that a fault a
// fuzzer found stays fixed in every build, with or without clang.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/fuzz_check.h"
#include "fuzz/targets.h"

namespace {

namespace fs = std::filesystem;

struct FuzzCheckFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TargetCase {
  const char* name;  // the folder of its inputs under corpus/ and regressions/
  FuzzTarget run;
};

void PrintTo(const TargetCase& target, std::ostream* out) {
  *out << target.name;
}

const TargetCase kTargets[] = {
    {"brace_text", FuzzBraceText},       {"comma_fields", FuzzCommaFields},
    {"config_files", FuzzConfigFiles},   {"filters", FuzzFilters},
    {"exarc_extract", FuzzExarcExtract}, {"deflate_walk", FuzzDeflateWalk},
};

std::vector<fs::path> InputsOf(const std::string& target) {
  std::vector<fs::path> inputs;
  for (const char* kept : {"corpus", "regressions"}) {
    const fs::path folder = fs::path(EXFILTER_FUZZ_DIR) / kept / target;
    if (!fs::is_directory(folder))
      continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file())
        inputs.push_back(entry.path());
    }
  }
  return inputs;
}

class FuzzReplay : public testing::TestWithParam<TargetCase> {};

TEST_P(FuzzReplay, EveryKeptInputHoldsTheTargetsProperties) {
  const TargetCase& target = GetParam();
  const std::vector<fs::path> inputs = InputsOf(target.name);
  // A target without seeds would replay nothing and pass.
  ASSERT_FALSE(inputs.empty()) << "no kept inputs for " << target.name;
  for (const fs::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const FuzzCheckFailure& failure) {
      ADD_FAILURE() << path.string() << ": " << failure.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<TargetCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace

void FuzzFailed(std::string_view what) {
  throw FuzzCheckFailure(std::string(what));
}
