// The one pass over bytes in memory, read in chunks of a given size, and the fault the
// tree finds, for the tests and fuzz targets that compare the two.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "brace/reader.h"
#include "filter/exchange_pass.h"

namespace filter_testing {

class StringSource : public ChunkSource {
 public:
  explicit StringSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(char* into, std::size_t room) override {
    const std::size_t size = std::min(room, bytes_.size() - offset_);
    bytes_.copy(into, size, offset_);
    offset_ += size;
    return size;
  }

 private:
  std::string_view bytes_;
  std::size_t offset_ = 0;
};

// The fault the tree finds in what was read: the one the pass must find.
inline ExchangeFault TreeFault(const BraceRead& read) {
  const BraceTree& tree = read.tree;
  const BraceItem root = RootGroup(tree);
  if (tree.tooLarge)
    return ExchangeFault::kTooLarge;
  if (read.depth > 0)
    return ExchangeFault::kOpenLists;
  if (read.depth < 0)
    return ExchangeFault::kUnmatchedClose;
  if (root == kNoItem)
    return ExchangeFault::kNoOuterGroup;
  if (FirstChild(tree, root) == kNoItem || IsGroup(tree, FirstChild(tree, root)))
    return ExchangeFault::kRootNotText;
  return ExchangeFault::kNone;
}

struct Passed {
  PassResult result;
  std::string written;  // what the pass wrote, restarts applied
};

inline Passed RunPass(std::string_view bytes, const RuleTable& rules, std::string_view base,
                      std::size_t chunk, FilterTally* tally = nullptr) {
  Passed passed;
  PassOutput output{[&passed](std::string_view piece) {
                      passed.written.append(piece);
                      return true;
                    },
                    [&passed] {
                      passed.written.clear();
                      return true;
                    }};
  passed.result = FilterExchangeInOnePass([bytes] { return std::make_unique<StringSource>(bytes); },
                                          output, PassSettings{base, rules, tally, chunk});
  return passed;
}

}  // namespace filter_testing
