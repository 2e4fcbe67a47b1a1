// Tests of the writer: the layout byte for byte, the closing braces at list ends, the
// shapes that exchange files never have, round trips through the reader, large inputs
// and a failing sink.
#include "brace/writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "brace/builder.h"
#include "brace/reader.h"
#include "brace/tree_dump.h"
#include "testing/test_support.h"

namespace {

// The tree's root list written out.
std::string Written(const BraceTree& tree) {
  return WriteBraceTreeToString(tree, RootGroup(tree));
}

// The root-list group with the given header.
BraceItem GroupWith(const BraceTree& tree, std::string_view header) {
  return FindGroup(tree, RootGroup(tree), header);
}

void RemoveFirst(BraceTree& tree, BraceItem group) {
  RemoveItem(tree, FirstChild(tree, group));
}

TEST(BraceWriter, EachGroupOpensALineAndTextsAfterGroupsTakeTheirOwn) {
  BraceTree tree =
      ParseBraceText(
          "{HDR,1,\r\nA2,\r\n{\"Documents\",\r\n{Doc,12,{r1,x}},\r\n{Doc,13,{r2},tail}},\r\n"
          "{\"References\",\r\n{Cat,7}}}\r\n")
          .tree;
  EXPECT_EQ(Written(tree),
            "{HDR,1,A2,\r\n"
            "{\"Documents\",\r\n"
            "{Doc,12,\r\n"
            "{r1,x}},\r\n"
            "{Doc,13,\r\n"
            "{r2},\r\n"
            "tail}},\r\n"
            "{\"References\",\r\n"
            "{Cat,7}}}\r\n");
}

struct WriteCase {
  const char* name;
  std::string input;
  void (*prune)(BraceTree&);  // what a filter did before the write; may be null
  std::string output;
};

TEST(BraceWriter, EdgeCases) {
  const std::vector<WriteCase> cases = {
      {"emptied root group before another", "{R,{\"Documents\",{d}},{\"References\",{c}}}",
       [](BraceTree& t) { RemoveFirst(t, GroupWith(t, "\"Documents\"")); },
       "{R,\r\n{\"Documents\"},\r\n{\"References\",\r\n{c}}}\r\n"},
      {"emptied last root group closes the root list",
       "{R,{\"Documents\",{d}},{\"References\",{c}}}",
       [](BraceTree& t) { RemoveFirst(t, GroupWith(t, "\"References\"")); },
       "{R,\r\n{\"Documents\",\r\n{d}},\r\n{\"References\"}}\r\n"},
      {"root list with its first text only", "{R}", nullptr, "{R}\r\n"},
      {"empty group inside a list", "{R,{H,{T,{},x}}}", nullptr,
       "{R,\r\n{H,\r\n{T,\r\n{},\r\nx}}}\r\n"},
      {"empty group last in its list", "{R,{H,{T,{}}}}", nullptr, "{R,\r\n{H,\r\n{T,\r\n{}}}}\r\n"},
      {"text items after groups", "{R,{H,{T,{a},b,{c},d}}}", nullptr,
       "{R,\r\n{H,\r\n{T,\r\n{a},\r\nb,\r\n{c},\r\nd}}}\r\n"},
      {"lists ending together", "{R,{H,{a,{b,{c}}}},{G,{e}}}", nullptr,
       "{R,\r\n{H,\r\n{a,\r\n{b,\r\n{c}}}},\r\n{G,\r\n{e}}}\r\n"},
      {"line breaks and missing commas of the input not kept", "{R\r\n,{H\n{a,\r\nb}{c}}}\r\n",
       nullptr, "{R,\r\n{H,\r\n{a,b},\r\n{c}}}\r\n"},
      {"group last in a list of a root-list group after a text", "{R,{H,{d},Y}}", nullptr,
       "{R,\r\n{H,\r\n{d},\r\nY}}\r\n"},
  };
  for (const WriteCase& c : cases) {
    BraceTree tree = ParseBraceText(c.input).tree;
    if (c.prune != nullptr)
      c.prune(tree);
    EXPECT_EQ(Written(tree), c.output) << c.name;
  }
}

// Shapes that no exchange file has and that the format's own layout does not cover:
// whatever the writer does, every text is written and every brace closed, and what
// reads back is stated here.
struct OddShapeCase {
  const char* name;
  void (*build)(BraceBuilder&);  // fills the root group, open in the builder
  std::string output;
  std::string readBack;  // DumpList of the read-back root list
};

TEST(BraceWriter, ShapesOutsideTheLayoutLoseNoTextAndCloseEveryBrace) {
  const std::vector<OddShapeCase> cases = {
      {"empty root list", [](BraceBuilder&) {}, "{}\r\n", ""},
      {"root list beginning with a group",
       [](BraceBuilder& b) {
         OpenGroup(b, "H");
         OpenGroup(b);
         AddText(b, "T");
       },
       "{,\r\n{H,\r\n{T}}}\r\n", "group, header: H\n  group\n    text: T\n"},
      {"root list beginning with an empty group", [](BraceBuilder& b) { OpenGroup(b, "H"); },
       "{,\r\n{H}}\r\n", "group, header: H\n"},
      {"text item in the root list after the first",
       [](BraceBuilder& b) {
         AddText(b, "R");
         OpenGroup(b, "H");
         OpenGroup(b);
         AddText(b, "T");
         CloseGroup(b);
         CloseGroup(b);
         AddText(b, "X");
       },
       "{R,\r\n{H,\r\n{T}},\r\nX}\r\n",
       "text: R\ngroup, header: H\n  group\n    text: T\ntext: X\n"},
      {"deeper list beginning with a group",
       [](BraceBuilder& b) {
         AddText(b, "R");
         OpenGroup(b, "H");
         OpenGroup(b);  // the document
         OpenGroup(b);
         AddText(b, "a");
         CloseGroup(b);
         OpenGroup(b);
         CloseGroup(b);
         AddText(b, "b");
       },
       "{R,\r\n{H,\r\n{{a},\r\n{},\r\nb}}}\r\n",
       "text: R\ngroup, header: H\n  group\n    group\n      text: a\n    group\n"
       "    text: b\n"},
      {"deeper list beginning with an empty group",
       [](BraceBuilder& b) {
         AddText(b, "R");
         OpenGroup(b, "H");
         OpenGroup(b);
         OpenGroup(b);
       },
       "{R,\r\n{H,\r\n{{}}}}\r\n", "text: R\ngroup, header: H\n  group\n    group\n"},
      {"two text items in a row: one brace, read back as one text",
       [](BraceBuilder& b) {
         AddText(b, "R");
         OpenGroup(b, "H");
         OpenGroup(b);
         AddText(b, "T");
         AddText(b, "U");
       },
       "{R,\r\n{H,\r\n{T,\r\nU}}}\r\n", "text: R\ngroup, header: H\n  group\n    text: T,U\n"},
      {"text first in a root group's list: read back into the header",
       [](BraceBuilder& b) {
         AddText(b, "R");
         OpenGroup(b, "H");
         AddText(b, "Y");
       },
       "{R,\r\n{H,\r\nY}}\r\n", "text: R\ngroup, header: H,Y\n"},
  };
  for (const OddShapeCase& c : cases) {
    BraceTree tree;
    BraceBuilder builder = StartTree(tree);
    OpenGroup(builder);
    c.build(builder);
    FinishTree(builder);
    const std::string written = Written(tree);
    EXPECT_EQ(written, c.output) << c.name;
    BraceRead backRead = ParseBraceText(written);
    BraceTree& back = backRead.tree;
    EXPECT_EQ(backRead.depth, 0) << c.name;
    ASSERT_EQ(CountItems(back, kTopGroup), 1u) << c.name;
    EXPECT_EQ(DumpList(back, RootGroup(back)), c.readBack) << c.name;
  }
}

// Random trees in the shape of exchange files, with the variations the reader produces:
// empty groups, text items after groups, root groups emptied, deep chains.
struct ShapeGenerator {
  std::mt19937 random{7};

  std::string Text() {
    static const std::string bytes =
        "abcXYZ019 .-\"|\xC0\xC1\xE0\xFF\xE9\xF2\r";  // no braces, no LF
    std::string text(1 + random() % 12, ' ');
    for (char& byte : text)
      byte = bytes[random() % bytes.size()];
    // Inner commas only: the reader strips one at each end.
    if (text.size() > 2)
      text[1 + random() % (text.size() - 2)] = ',';
    return text;
  }

  // A list below the root list, the innermost open in the builder. In the list of a
  // root-list group (level 2) a text item can stand only last: one before a "{" there
  // reads back as the group's header.
  void FillList(BraceBuilder& builder, int level, bool beginsWithText) {
    const std::size_t start = builder.tree.nodes.size();
    if (beginsWithText)
      AddText(builder, Text());
    const int groups = random() % (level > 5 ? 2 : 4);
    for (int i = 0; i < groups; ++i) {
      OpenGroup(builder);
      if (random() % 5 != 0)
        FillList(builder, level + 1, true);
      CloseGroup(builder);
      if (level > 2 && random() % 3 == 0)
        AddText(builder, Text());
    }
    if (level == 2 && builder.tree.nodes.size() > start && random() % 4 == 0)
      AddText(builder, Text());
  }

  void MakeTree(BraceTree& tree) {
    BraceBuilder builder = StartTree(tree);
    OpenGroup(builder);
    AddText(builder, Text());
    const int groups = random() % 4;
    for (int i = 0; i < groups; ++i) {
      std::string header = "\"G" + std::to_string(i) + Text() + "\"";
      OpenGroup(builder, header);
      if (random() % 4 != 0) {  // else emptied by a filter
        OpenGroup(builder);
        FillList(builder, 3, true);
        CloseGroup(builder);
        FillList(builder, 2, false);
      }
      CloseGroup(builder);
    }
    FinishTree(builder);
  }

  // The tree as brace text in a loose layout: line breaks anywhere, also inside texts,
  // and no comma between a "}" and a "{".
  std::string Loose(const std::string& compact) {
    std::string out;
    for (char byte : compact) {
      if (random() % 6 == 0)
        out += "\r\n";
      if (random() % 9 == 0 && (out.empty() || out.back() != '\r'))
        out += '\n';
      out += byte;
    }
    return out;
  }
};

// The brace text of a group's list, commas between items, headers of root-list groups
// first.
void Compact(const BraceTree& tree, BraceItem group, bool isRoot, std::string& out) {
  out += '{';
  bool first = true;
  for (BraceItem item : Children(tree, group)) {
    if (!first)
      out += ',';
    first = false;
    if (!IsGroup(tree, item)) {
      out += ItemText(tree, item);
      continue;
    }
    if (isRoot) {
      out += '{';
      out += ItemHeader(tree, item);
      if (FirstChild(tree, item) != kNoItem)
        out += ',';
      std::string inner;
      Compact(tree, item, false, inner);
      out.append(inner, 1, inner.size() - 1);  // its brace went out with the header
    } else {
      Compact(tree, item, false, out);
    }
  }
  out += '}';
}

TEST(BraceWriter, RoundTripsThroughTheReader) {
  ShapeGenerator generator;
  for (int round = 0; round < 500; ++round) {
    BraceTree original;
    generator.MakeTree(original);
    std::string compact;
    Compact(original, RootGroup(original), true, compact);
    const std::string expected = DumpTree(original);

    BraceTree first = ParseBraceText(generator.Loose(compact)).tree;
    ASSERT_EQ(DumpTree(first), expected) << compact;
    const std::string written = Written(first);
    BraceTree second = ParseBraceText(written).tree;
    ASSERT_EQ(DumpTree(second), expected) << compact;
    ASSERT_EQ(Written(second), written) << compact;
    // CR LF line ends only: every LF has its CR, and the file ends with one.
    for (std::size_t i = 0; i < written.size(); ++i) {
      if (written[i] == '\n') {
        ASSERT_TRUE(i > 0 && written[i - 1] == '\r') << written;
      }
    }
    ASSERT_EQ(written.substr(written.size() - 2), "\r\n");
  }
}

// Whatever the tree, the output closes every brace it opens and holds every text.
TEST(BraceWriter, TreesOfAnyShapeAreWrittenBalanced) {
  std::mt19937 random(1222);
  const std::string alphabet = "{{{}}},,,\r\n aH\"";
  for (int round = 0; round < 5000; ++round) {
    std::string input(random() % 64, '\0');
    for (char& byte : input) {
      byte = random() % 8 == 0 ? static_cast<char>(random() % 256)
                               : alphabet[random() % alphabet.size()];
    }
    BraceTree tree = ParseBraceText(input).tree;
    const BraceItem rootGroup = RootGroup(tree);
    if (rootGroup == kNoItem)
      continue;
    const std::string written = WriteBraceTreeToString(tree, rootGroup);
    long long depth = 0;
    for (char byte : written) {
      depth += byte == '{' ? 1 : byte == '}' ? -1 : 0;
      ASSERT_GE(depth, 0) << testing::PrintToString(input);
    }
    ASSERT_EQ(depth, 0) << testing::PrintToString(input);
    // Nothing is removed: every node of the root group's subtree is written.
    for (BraceItem item = rootGroup + 1; item < EndOf(tree, rootGroup); ++item) {
      ASSERT_NE(written.find(ItemText(tree, item)), std::string::npos)
          << testing::PrintToString(input);
    }
    ASSERT_EQ(ParseBraceText(written).depth, 0) << testing::PrintToString(input);
  }
}

TEST(BraceWriter, DeepNestingClosesOnOneLineOnASmallStack) {
  ASSERT_TRUE(testing_support::RunOnSmallStack([] {
    const int levels = 200000;
    std::string input = "{R,{H";
    for (int i = 0; i < levels; ++i)
      input += ",{a";
    input += std::string(levels + 2, '}');
    BraceRead read = ParseBraceText(input);
    BraceTree& tree = read.tree;
    ASSERT_EQ(read.depth, 0);
    const std::string written = Written(tree);
    std::string expected = "{R,\r\n{H,\r\n";
    for (int i = 0; i < levels; ++i)
      expected += "{a,\r\n";
    expected.resize(expected.size() - 3);
    expected += std::string(levels + 2, '}') + "\r\n";
    EXPECT_EQ(written, expected);
  }));
}

TEST(BraceWriter, LargeOutputGoesOutInLargeChunksAndStopsAtAFailingSink) {
  std::string input = "{R,{H";
  const std::string record(5000, 'x');
  for (int i = 0; i < 2000; ++i)
    input += ",{" + record + "}";                     // about 10 MB
  input += ",{" + std::string(3 << 20, 'y') + "}}}";  // one text of 3 MB
  BraceTree tree = ParseBraceText(input).tree;

  std::vector<std::size_t> chunks;
  std::string written;
  ASSERT_TRUE(WriteBraceTree(tree, RootGroup(tree), [&](std::string_view bytes) {
    chunks.push_back(bytes.size());
    written.append(bytes);
    return true;
  }));
  std::string joined = written;  // the input is in the writer's form but for line breaks
  std::erase(joined, '\r');
  std::erase(joined, '\n');
  EXPECT_EQ(joined, input);
  EXPECT_EQ(written.size(), input.size() + 2 * 2003);  // a CR LF on each of 2003 lines
  ASSERT_GT(chunks.size(), 2u);
  for (std::size_t i = 0; i + 1 < chunks.size(); ++i)
    EXPECT_GE(chunks[i], 1u << 20);
  BraceTree back = ParseBraceText(written).tree;
  EXPECT_EQ(DumpTree(back), DumpTree(tree));

  int calls = 0;
  EXPECT_FALSE(WriteBraceTree(tree, RootGroup(tree), [&](std::string_view) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
