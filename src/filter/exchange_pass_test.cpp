// The one pass against the tree: the whole file read into a tree, filtered by the
// document and catalog filters and written back must give the same bytes, the same
// counts and the same fault, on thousands of generated files read in chunks of every
// size, and on the shapes where streaming could go wrong.
#include "filter/exchange_pass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brace/reader.h"
#include "brace/writer.h"
#include "filter/exchange_tree.h"
#include "filter/testing/filter_run.h"
#include "filter/testing/one_pass.h"

namespace {

using filter_testing::RulesFrom;
using filter_testing::RunPass;

struct Filtered {
  ExchangeFault fault = ExchangeFault::kNone;
  long long openLists = 0;
  std::string written;
  std::optional<FilterCounts> documents;
  std::optional<FilterCounts> catalogs;
  bool documentsGroup = false;
  bool catalogsGroup = false;
  FilterTally tally;
};

// The tree path: read whole, checked, filtered, written.
Filtered ByTree(const std::string& bytes, const RuleTable& rules, std::string_view base) {
  Filtered out;
  BraceRead read = ParseBraceText(bytes);
  BraceTree& tree = read.tree;
  const BraceItem root = RootGroup(tree);
  out.fault = filter_testing::TreeFault(read);
  out.openLists = read.depth > 0 ? read.depth : 0;
  if (out.fault != ExchangeFault::kNone)
    return out;
  const TreeFiltered filtered = FilterExchangeTree(tree, root, base, rules, &out.tally);
  out.documents = filtered.documents;
  out.catalogs = filtered.catalogs;
  out.documentsGroup = filtered.documentsGroup;
  out.catalogsGroup = filtered.catalogsGroup;
  out.written = WriteBraceTreeToString(tree, root);
  return out;
}

Filtered ByPass(const std::string& bytes, const RuleTable& rules, std::string_view base,
                std::size_t chunk) {
  Filtered out;
  filter_testing::Passed passed = RunPass(bytes, rules, base, chunk, &out.tally);
  const PassResult& result = passed.result;
  // The first bytes read: all of the first kFirstBytes when the first chunk holds them.
  EXPECT_EQ(bytes.substr(0, result.firstBytes.size()), result.firstBytes);
  if (chunk >= PassResult::kFirstBytes) {
    EXPECT_EQ(result.firstBytes, bytes.substr(0, PassResult::kFirstBytes));
  }
  out.fault = result.fault;
  out.openLists = result.openLists;
  if (out.fault != ExchangeFault::kNone) {
    out.tally = {};  // a file with a fault is not filtered: nothing of it counts
    return out;
  }
  out.written = std::move(passed.written);
  out.documents = result.documents;
  out.catalogs = result.catalogs;
  out.documentsGroup = result.documentsGroup;
  out.catalogsGroup = result.catalogsGroup;
  return out;
}

std::string Show(const TypeTally& tally) {
  std::string text;
  for (const TypeCount& count : tally.Counts())
    text +=
        count.type + ":" + std::to_string(count.before) + ">" + std::to_string(count.after) + " ";
  return text;
}

void ExpectSame(const Filtered& tree, const Filtered& pass, const std::string& input) {
  SCOPED_TRACE("input: " + input);
  EXPECT_EQ(static_cast<int>(tree.fault), static_cast<int>(pass.fault));
  EXPECT_EQ(tree.openLists, pass.openLists);
  EXPECT_EQ(tree.written, pass.written);
  EXPECT_EQ(tree.documents, pass.documents);
  EXPECT_EQ(tree.catalogs, pass.catalogs);
  EXPECT_EQ(tree.documentsGroup, pass.documentsGroup);
  EXPECT_EQ(tree.catalogsGroup, pass.catalogsGroup);
  EXPECT_EQ(Show(tree.tally.documents), Show(pass.tally.documents));
  EXPECT_EQ(Show(tree.tally.rows), Show(pass.tally.rows));
  EXPECT_EQ(Show(tree.tally.catalogItems), Show(pass.tally.catalogItems));
  EXPECT_EQ(tree.tally.rewrittenItems, pass.tally.rewrittenItems);
}

const RuleTable& Rules() {
  static const RuleTable rules = RulesFrom(
      "F1,1,D1,2,2,a\n"
      "F1,1,D2,1\n"
      "F1,3,R1,3,1,b\n"
      "F1,2,214,2,8,\"0|0|\"\n"
      "F1,2,C2,4,1,a,b\n"
      "F1,2,,6,1,a\n"
      "F1,3,,2,1,a\n");
  return rules;
}

// Exchange-shaped text with every kind of noise the reader meets: line breaks inside
// values, CR alone, extra commas, empty groups, texts after groups, late headers, more
// than one outermost group, and now and then a cut or a stray brace.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  std::string File() {
    text_.clear();
    if (Chance(10))
      Put("lead");
    const int outers = Chance(10) ? 2 : 1;
    for (int i = 0; i < outers; ++i)
      Outer();
    if (Chance(10))
      Put("trail");
    Mutate();
    return text_;
  }

 private:
  bool Chance(int percent) { return Pick(100) < percent; }
  int Pick(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
  void Put(std::string_view piece) { text_ += piece; }
  void Break() {
    static const char* kBreaks[] = {"\r\n", "\r\n", "\n", "", "", ""};
    Put(kBreaks[Pick(6)]);
  }
  void Value() {
    static const char* kValues[] = {"a", "b", "c", "\"a\"", "", "a,b", ",", "x y", "\r"};
    Put(kValues[Pick(9)]);
  }
  void Record(int fields) {
    for (int i = 0; i < fields; ++i) {
      if (i > 0)
        Put(",");
      Value();
      if (Chance(5))
        Break();
    }
  }
  void Open() {
    Put("{");
    Break();
  }
  void Close() {
    Put("}");
    if (Chance(80))
      Put(",");
    Break();
  }
  void Outer() {
    Open();
    if (!Chance(3))
      Put("HDR,1,");
    Break();
    const int groups = Pick(4);
    for (int g = 0; g < groups; ++g) {
      static const char* kHeaders[] = {"\"Documents\"", "\"References\"", "\"Other\"", ""};
      const int which = Pick(4);
      Put("{");
      Put(kHeaders[which]);
      if (Chance(90))
        Put(",");
      Break();
      const int items = Pick(5);
      for (int i = 0; i < items; ++i) {
        if (Chance(4)) {
          Put(kHeaders[Pick(4)]);  // a late header, or a text between two groups
          Put(",");
        }
        if (which == 1)
          Catalog();
        else
          Document();
      }
      if (Chance(5))
        Put("tail,");
      Close();
    }
    if (Chance(5))
      Put("rootTail,");
    Close();
  }
  void Document() {
    Open();
    static const char* kTypes[] = {"D1", "D2", "D3", ""};
    Put(kTypes[Pick(4)]);
    Put(",1,");
    Break();
    Open();
    Record(3);
    Close();
    if (Chance(80)) {
      Open();
      Put("rs,");
      if (Chance(80)) {
        Open();
        Put("tg,");
        const int tables = Pick(3);
        for (int t = 0; t < tables; ++t) {
          Open();
          Put(Chance(70) ? "R1," : "R2,");
          const int rows = Pick(4);
          for (int r = 0; r < rows; ++r) {
            Open();
            Record(2);
            Close();
          }
          Close();
        }
        Close();
      }
      Close();
    }
    if (Chance(5)) {
      Put("{}");
      Put(",");
    }
    Close();
  }
  void Catalog() {
    Open();
    if (Chance(5)) {
      Open();
      Put("head");
      Close();
    } else if (!Chance(5)) {
      static const char* kTypes[] = {"214", "C2", "C3", "\"214\""};
      Put(kTypes[Pick(4)]);
      Put(",");
    }
    const int items = Pick(5);
    for (int i = 0; i < items; ++i) {
      if (Chance(5)) {
        Put("loose,");
        continue;
      }
      Open();
      Record(Pick(10));
      Close();
    }
    Close();
  }
  void Mutate() {
    if (text_.empty() || !Chance(25))
      return;
    static const char kBytes[] =
        "{},\r\n\x1A"
        "a";
    const int changes = 1 + Pick(3);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = random_() % (text_.size() + 1);
      if (Chance(50) && at < text_.size())
        text_.erase(at, 1);
      else
        text_.insert(at, 1, kBytes[Pick(sizeof kBytes - 1)]);
    }
  }

  std::mt19937 random_;
  std::string text_;
};

TEST(ExchangePass, GivesWhatTheTreeGivesOnGeneratedFiles) {
  const std::size_t kChunks[] = {1, 2, 3, 7, 16, 17, 64, 1000, kBraceChunkBytes};
  Generator generator(20270103);
  for (int i = 0; i < 4000; ++i) {
    const std::string input = generator.File();
    const Filtered tree = ByTree(input, Rules(), "F1");
    ExpectSame(tree, ByPass(input, Rules(), "F1", kChunks[i % std::size(kChunks)]), input);
    if (HasFailure())
      return;  // one input is enough to look at
  }
}

// Each case by itself, in small chunks and in one.
void ExpectSameEveryChunk(const std::string& input) {
  const Filtered tree = ByTree(input, Rules(), "F1");
  for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, kBraceChunkBytes})
    ExpectSame(tree, ByPass(input, Rules(), "F1", chunk), input);
}

TEST(ExchangePass, ShapesWhereStreamingCouldGoWrong) {
  const char* kCases[] = {
      // Documents after References: the count lines are the filters' own.
      "{H,\r\n{\"References\",\r\n{214,\r\n{1,2,3,4,5,6,7,8}},\r\n{C2,\r\n{z}}},\r\n"
      "{\"Documents\",\r\n{D1,1,\r\n{x,a}},\r\n{D2,1,\r\n{y}}}}\r\n",
      // Two groups with the same header: only the first is filtered.
      "{H,\r\n{\"Documents\",\r\n{D2,\r\n{x}}},\r\n{\"Documents\",\r\n{D2,\r\n{y}}}}\r\n",
      // A header captured after the first items changes what the group is.
      "{H,\r\n{\"Documents\",\r\n{D2,\r\n{x}},\r\n\"Other\",{D2,\r\n{y}}}}\r\n",
      "{H,\r\n{\"Other\",\r\n{D2,\r\n{x}},\"Documents\",{D2,{y}}},{\"Documents\",{D2,{z}}}}\r\n",
      // A group without a header token takes the one captured before.
      "{H,\r\n{\"Documents\",\r\n{D2,\r\n{x}}},\r\n{{D2,{y}}},{}}\r\n",
      // A later outermost group starts anew; its root-list group inherits the header.
      "{H,{\"Documents\",{D2,{x}}}}\r\n{G,{{D2,{y}},{D1,{q,a}}}}\r\n",
      // Every document removed, every catalog emptied.
      "{H,{\"Documents\",{D2,{x}}},{\"References\",{C2,{c}},{C3}}}",
      // A catalog whose type item is a group, and one without children.
      "{H,{\"References\",{{t},{a}},{}}}",
      // Faults at the very end.
      "{H,{\"Documents\",{D1,{x,a}}}}}",
      "{H,{\"Documents\",{D1,{x,a}}}",
      "{{\"Documents\"}}",
      "{}",
      "text only",
      "",
  };
  for (const char* input : kCases)
    ExpectSameEveryChunk(input);
}

// Records and texts much larger than the chunk, line breaks and CR LF split by every
// boundary, and a fault after a long file.
TEST(ExchangePass, RecordsLargerThanTheChunk) {
  std::string longValue(100000, 'v');
  for (std::size_t i = 50; i < longValue.size(); i += 777)
    longValue.replace(i, 2, "\r\n");
  std::string input = "{H,\r\n{\"Documents\",\r\n";
  for (int i = 0; i < 50; ++i)
    input +=
        "{D1,1,\r\n{" + longValue + (i % 3 == 0 ? ",a" : ",b") + "},\r\n{rs,{tg,{R1,{b}}}}},\r\n";
  input += "{D1,1,{" + longValue + ",a}}},\r\n{\"References\",\r\n{214,\r\n{1,2,3,4,5,6,7," +
           longValue + ",9}}}}\r\n";
  for (std::size_t chunk : {std::size_t{4093}, std::size_t{65536}}) {
    ExpectSame(ByTree(input, Rules(), "F1"), ByPass(input, Rules(), "F1", chunk), "long");
    std::string cut = input.substr(0, input.size() - 3);
    ExpectSame(ByTree(cut, Rules(), "F1"), ByPass(cut, Rules(), "F1", chunk), "cut");
  }
}

// Deep nesting and long lists cost no stack and stay linear.
TEST(ExchangePass, DeepAndWide) {
  const int kDepth = 1000000;
  std::string deep = "{H,{\"Other\",";
  deep.append(kDepth, '{');
  deep += "x";
  deep.append(kDepth, '}');
  deep += "}}";
  ExpectSame(ByTree(deep, Rules(), "F1"), ByPass(deep, Rules(), "F1", kBraceChunkBytes), "deep");
  std::string wide = "{H,{\"References\",{C2,";
  for (int i = 0; i < 200000; ++i)
    wide += i % 2 ? "{a}," : "{c},";
  wide += "}}}";
  ExpectSame(ByTree(wide, Rules(), "F1"), ByPass(wide, Rules(), "F1", kBraceChunkBytes), "wide");
}

}  // namespace
