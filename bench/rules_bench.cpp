// rules_bench: the time of rule lookups through the index of the rule table: 10,000
// rules over 20 bases, 3 kinds and 500 object types, then 1,000,000 SelectRules calls,
// nine in ten for a key that has rules, one in ten for a key that has none. Prints the
// median of several runs and exits non-zero when it is not under the target.
//
// Usage: rules_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "config/rules.h"

namespace {

using bench::Random;

constexpr int kRules = 10000;
constexpr int kLookups = 1000000;
constexpr int kBases = 20;
constexpr int kTypes = 500;
constexpr double kTargetSeconds = 0.25;  // "well under a second"

struct Key {
  int kind;
  std::string baseName;
  std::string objectType;
};

std::string BaseName(int i) {
  return "Shop" + std::to_string(i);
}
std::string ObjectType(int i) {
  return std::to_string(1000 + i) + ".1";
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  if (argc == 3 && std::string(argv[1]) == "--runs")
    runs = std::atoi(argv[2]);
  if (runs < 1 || (argc != 1 && argc != 3)) {
    std::fprintf(stderr, "usage: rules_bench [--runs N]\n");
    return 2;
  }

  Random random{7};
  std::string ruleText;
  for (int i = 0; i < kRules; ++i) {
    ruleText += BaseName(static_cast<int>(random.Below(kBases))) + "," +
                std::to_string(1 + random.Below(3)) + "," +
                ObjectType(static_cast<int>(random.Below(kTypes))) + ",2,3,\"F0" +
                std::to_string(i % 4 + 1) + "\"\n";
  }
  const RuleTable table = BuildRuleTable(ruleText);

  // The keys looked up, made before the clock starts: the filters pass views of texts
  // that already exist in the tree.
  std::vector<Key> keys;
  keys.reserve(kLookups);
  for (int i = 0; i < kLookups; ++i) {
    if (random.Below(10) == 0) {  // a type that no rule names
      keys.push_back({1, BaseName(static_cast<int>(random.Below(kBases))),
                      ObjectType(kTypes + static_cast<int>(random.Below(100)))});
    } else {
      const FilterRule& rule = table.rules[random.Below(kRules)];
      keys.push_back({rule.kind, rule.baseName, rule.objectType});
    }
  }

  std::vector<double> seconds;
  std::size_t found = 0;
  for (int run = 0; run < runs; ++run) {
    found = 0;
    auto start = std::chrono::steady_clock::now();
    for (const Key& key : keys) {
      found += SelectRules(table, key.kind, key.baseName, key.objectType).size();
    }
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const double median = bench::Median(seconds);
  std::printf("%d rules, %d keys with rules; %d SelectRules lookups, %zu rules returned\n", kRules,
              static_cast<int>(table.index.size()), kLookups, found);
  std::printf("median of %d runs: %.3f s (%.0f ns per lookup); target < %.2f s: %s\n", runs, median,
              median * 1e9 / kLookups, kTargetSeconds, median < kTargetSeconds ? "met" : "MISSED");
  return median < kTargetSeconds ? 0 : 1;
}
