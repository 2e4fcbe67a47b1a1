// Counts by object type and by rule, which the filters fill when a caller asks for them
// (the dry run): what each document type, row table type and catalog had before
// filtering and keeps after it, and what each rule met. A normal run passes no tally
// and pays nothing for it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/rules.h"

struct TypeCount {
  std::string type;
  long long before = 0;
  long long after = 0;
};

// The counts of each object type, in the order the types are first met.
class TypeTally {
 public:
  TypeCount& Of(std::string_view type) {
    auto found = index_.find(type);
    if (found != index_.end())
      return counts_[found->second];
    counts_.push_back({std::string(type)});
    index_.emplace(counts_.back().type, counts_.size() - 1);
    return counts_.back();
  }
  const std::vector<TypeCount>& Counts() const { return counts_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::vector<TypeCount> counts_;
  // Keys are copies: counts_ may move its strings when it grows.
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

// What one rule met: the records it was applied to (those its selection reached and the
// rules before it let through), those it found its field in (equal to its value, or in
// its list; for op 1 every one), and those it removed (its verdict was the last word).
struct RuleCount {
  long long applied = 0;
  long long matched = 0;
  long long removed = 0;

  bool operator==(const RuleCount&) const = default;
};

// The counts of the rules, kept by the selections the filters evaluate: a selection is
// one list of the rule table's index (SelectRules), so its rules are told apart by
// where they lie in the table, and a tally is only read with the table it was filled
// with.
class RuleTally {
 public:
  // The counts of a selection, one per rule in its order; null for an empty one.
  RuleCount* Of(std::span<const FilterRule> rules);
  // Adds the counts of another tally of the same table.
  void Add(const RuleTally& other);
  // The counts of each rule of the table, in file order.
  std::vector<RuleCount> ByRuleLine(const RuleTable& table) const;

 private:
  std::unordered_map<const FilterRule*, std::vector<RuleCount>> counts_;
};

struct FilterTally {
  TypeTally documents;     // by document type; a text item in a document's place has type ""
  TypeTally rows;          // by row table type, over every document's rows
  TypeTally catalogItems;  // by catalog type; a catalog's type item is not counted
  // Items of catalog "214" that stay, their field 8 rewritten.
  long long rewrittenItems = 0;
  RuleTally rules;
};
