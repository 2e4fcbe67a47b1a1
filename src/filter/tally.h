// Counts by object type, which the filters fill when a caller asks for them (the dry
// run): what each document type, row table type and catalog had before filtering and
// keeps after it. A normal run passes no tally and pays nothing for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

struct FilterTally {
  TypeTally documents;     // by document type; a text item in a document's place has type ""
  TypeTally rows;          // by row table type, over every document's rows
  TypeTally catalogItems;  // by catalog type; a catalog's type item is not counted
  // Items of catalog "214" that stay, their field 8 rewritten.
  long long rewrittenItems = 0;
};
