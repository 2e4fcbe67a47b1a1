// Tests of the writer: the layout byte for byte, the closing braces at list ends, the
// shapes that exchange files never have, round trips through the reader, large inputs
// and a failing sink.
#include "brace/writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "brace/reader.h"
#include "brace/tree_dump.h"
#include "testing/test_support.h"

namespace {

BraceList& RootList(BraceTree& tree) {
  return *CurrentItem(*tree.top)->children;
}

// The list of the root-list group with the given header.
BraceList& GroupList(BraceTree& tree, std::string_view header) {
  return *FindGroup(RootList(tree), header)->children;
}

void RemoveFirst(BraceList& list) {
  list.cursor = list.head;
  RemoveCurrent(list);
}

TEST(BraceWriter, EachGroupOpensALineAndTextsAfterGroupsTakeTheirOwn) {
  BraceTree tree = ParseBraceText(
      "{HDR,1,\r\nA2,\r\n{\"Documents\",\r\n{Doc,12,{r1,x}},\r\n{Doc,13,{r2},tail}},\r\n"
      "{\"References\",\r\n{Cat,7}}}\r\n");
  EXPECT_EQ(WriteBraceTreeToString(RootList(tree)),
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

// Every list cursor is null after a write.
bool AllCursorsNull(const BraceList& top) {
  std::vector<const BraceList*> lists{&top};
  while (!lists.empty()) {
    const BraceList* list = lists.back();
    lists.pop_back();
    if (list->cursor != nullptr)
      return false;
    for (const BraceLink* link = list->head; link != nullptr; link = link->next) {
      if (link->item.children != nullptr)
        lists.push_back(link->item.children);
    }
  }
  return true;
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
       [](BraceTree& t) { RemoveFirst(GroupList(t, "\"Documents\"")); },
       "{R,\r\n{\"Documents\"},\r\n{\"References\",\r\n{c}}}\r\n"},
      {"emptied last root group closes the root list",
       "{R,{\"Documents\",{d}},{\"References\",{c}}}",
       [](BraceTree& t) { RemoveFirst(GroupList(t, "\"References\"")); },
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
    BraceTree tree = ParseBraceText(c.input);
    if (c.prune != nullptr)
      c.prune(tree);
    EXPECT_EQ(WriteBraceTreeToString(RootList(tree)), c.output) << c.name;
    EXPECT_TRUE(AllCursorsNull(RootList(tree))) << c.name;
  }
}

// Shapes that no exchange file has and that the format's own layout does not cover:
// whatever the writer does, every text is written and every brace closed, and what
// reads back is stated here.
struct OddShapeCase {
  const char* name;
  void (*build)(BraceTree&);  // makes the root list in tree.top's last group
  std::string output;
  std::string readBack;  // DumpList of the read-back root list
};

BraceList& NewRoot(BraceTree& t) {
  t.top = NewList(t);
  BraceList* root = NewList(t);
  AppendItem(t, *t.top, BraceItem{{}, {}, root});
  return *root;
}

BraceList& AddGroup(BraceTree& t, BraceList& list, std::string_view header = {}) {
  BraceList* children = NewList(t);
  AppendItem(t, list, BraceItem{{}, header, children});
  return *children;
}

void AddText(BraceTree& t, BraceList& list, std::string_view text) {
  AppendItem(t, list, BraceItem{text, {}, nullptr});
}

TEST(BraceWriter, ShapesOutsideTheLayoutLoseNoTextAndCloseEveryBrace) {
  const std::vector<OddShapeCase> cases = {
      {"empty root list", [](BraceTree& t) { NewRoot(t); }, "{}\r\n", ""},
      {"root list beginning with a group",
       [](BraceTree& t) {
         BraceList& root = NewRoot(t);
         AddText(t, AddGroup(t, AddGroup(t, root, "H")), "T");
       },
       "{,\r\n{H,\r\n{T}}}\r\n", "group, header: H\n  group\n    text: T\n"},
      {"root list beginning with an empty group",
       [](BraceTree& t) { AddGroup(t, NewRoot(t), "H"); }, "{,\r\n{H}}\r\n", "group, header: H\n"},
      {"text item in the root list after the first",
       [](BraceTree& t) {
         BraceList& root = NewRoot(t);
         AddText(t, root, "R");
         AddText(t, AddGroup(t, AddGroup(t, root, "H")), "T");
         AddText(t, root, "X");
       },
       "{R,\r\n{H,\r\n{T}},\r\nX}\r\n",
       "text: R\ngroup, header: H\n  group\n    text: T\ntext: X\n"},
      {"deeper list beginning with a group",
       [](BraceTree& t) {
         BraceList& root = NewRoot(t);
         AddText(t, root, "R");
         BraceList& document = AddGroup(t, AddGroup(t, root, "H"));
         AddText(t, AddGroup(t, document), "a");
         AddGroup(t, document);
         AddText(t, document, "b");
       },
       "{R,\r\n{H,\r\n{{a},\r\n{},\r\nb}}}\r\n",
       "text: R\ngroup, header: H\n  group\n    group\n      text: a\n    group\n"
       "    text: b\n"},
      {"deeper list beginning with an empty group",
       [](BraceTree& t) {
         BraceList& root = NewRoot(t);
         AddText(t, root, "R");
         AddGroup(t, AddGroup(t, AddGroup(t, root, "H")));
       },
       "{R,\r\n{H,\r\n{{}}}}\r\n", "text: R\ngroup, header: H\n  group\n    group\n"},
      {"two text items in a row: one brace, read back as one text",
       [](BraceTree& t) {
         BraceList& root = NewRoot(t);
         AddText(t, root, "R");
         BraceList& document = AddGroup(t, AddGroup(t, root, "H"));
         AddText(t, document, "T");
         AddText(t, document, "U");
       },
       "{R,\r\n{H,\r\n{T,\r\nU}}}\r\n", "text: R\ngroup, header: H\n  group\n    text: T,U\n"},
      {"text first in a root group's list: read back into the header",
       [](BraceTree& t) {
         BraceList& root = NewRoot(t);
         AddText(t, root, "R");
         AddText(t, AddGroup(t, root, "H"), "Y");
       },
       "{R,\r\n{H,\r\nY}}\r\n", "text: R\ngroup, header: H,Y\n"},
  };
  for (const OddShapeCase& c : cases) {
    BraceTree tree;
    c.build(tree);
    const std::string written = WriteBraceTreeToString(RootList(tree));
    EXPECT_EQ(written, c.output) << c.name;
    BraceTree back = ParseBraceText(written);
    EXPECT_EQ(back.depth, 0) << c.name;
    ASSERT_EQ(CountItems(*back.top), 1u) << c.name;
    EXPECT_EQ(DumpList(RootList(back)), c.readBack) << c.name;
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

  // A list below the root list. In the list of a root-list group (level 2) a text item
  // can stand only last: one before a "{" there reads back as the group's header.
  void FillList(BraceTree& tree, BraceList& list, int level, bool beginsWithText) {
    if (beginsWithText)
      AddText(tree, list, StoreText(tree, Text()));
    const int groups = random() % (level > 5 ? 2 : 4);
    for (int i = 0; i < groups; ++i) {
      BraceList& children = AddGroup(tree, list);
      if (random() % 5 != 0)
        FillList(tree, children, level + 1, true);
      if (level > 2 && random() % 3 == 0)
        AddText(tree, list, StoreText(tree, Text()));
    }
    if (level == 2 && list.head != nullptr && random() % 4 == 0) {
      AddText(tree, list, StoreText(tree, Text()));
    }
  }

  void MakeTree(BraceTree& tree) {
    BraceList& root = NewRoot(tree);
    AppendItem(tree, root, BraceItem{StoreText(tree, Text()), {}, nullptr});
    const int groups = random() % 4;
    for (int i = 0; i < groups; ++i) {
      std::string header = "\"G" + std::to_string(i) + Text() + "\"";
      BraceList& list = AddGroup(tree, root, StoreText(tree, header));
      if (random() % 4 == 0)
        continue;  // emptied by a filter
      FillList(tree, AddGroup(tree, list), 3, true);
      FillList(tree, list, 2, false);
    }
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

// The brace text of a list, commas between items, headers of root-list groups first.
void Compact(const BraceList& list, bool isRoot, std::string& out) {
  out += '{';
  bool first = true;
  for (const BraceLink* link = list.head; link != nullptr; link = link->next) {
    if (!first)
      out += ',';
    first = false;
    if (link->item.children == nullptr) {
      out += link->item.text;
      continue;
    }
    if (isRoot) {
      out += '{';
      out += link->item.header;
      if (link->item.children->head != nullptr)
        out += ',';
      std::string inner;
      Compact(*link->item.children, false, inner);
      out.append(inner, 1, inner.size() - 1);  // its brace went out with the header
    } else {
      Compact(*link->item.children, false, out);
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
    Compact(RootList(original), true, compact);
    const std::string expected = DumpList(*original.top);

    BraceTree first = ParseBraceText(generator.Loose(compact));
    ASSERT_EQ(DumpList(*first.top), expected) << compact;
    const std::string written = WriteBraceTreeToString(RootList(first));
    BraceTree second = ParseBraceText(written);
    ASSERT_EQ(DumpList(*second.top), expected) << compact;
    ASSERT_EQ(WriteBraceTreeToString(RootList(second)), written) << compact;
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
    BraceTree tree = ParseBraceText(input);
    BraceItem* rootGroup = CurrentItem(*tree.top);
    if (rootGroup == nullptr || rootGroup->children == nullptr)
      continue;
    const std::string written = WriteBraceTreeToString(*rootGroup->children);
    long long depth = 0;
    for (char byte : written) {
      depth += byte == '{' ? 1 : byte == '}' ? -1 : 0;
      ASSERT_GE(depth, 0) << testing::PrintToString(input);
    }
    ASSERT_EQ(depth, 0) << testing::PrintToString(input);
    std::vector<const BraceList*> lists{rootGroup->children};
    while (!lists.empty()) {
      const BraceList* list = lists.back();
      lists.pop_back();
      for (const BraceLink* link = list->head; link != nullptr; link = link->next) {
        if (link->item.children != nullptr)
          lists.push_back(link->item.children);
        ASSERT_NE(written.find(link->item.text), std::string::npos)
            << testing::PrintToString(input);
      }
    }
    BraceTree back = ParseBraceText(written);
    ASSERT_EQ(back.depth, 0) << testing::PrintToString(input);
  }
}

TEST(BraceWriter, DeepNestingClosesOnOneLineOnASmallStack) {
  ASSERT_TRUE(testing_support::RunOnSmallStack([] {
    const int levels = 200000;
    std::string input = "{R,{H";
    for (int i = 0; i < levels; ++i)
      input += ",{a";
    input += std::string(levels + 2, '}');
    BraceTree tree = ParseBraceText(input);
    ASSERT_EQ(tree.depth, 0);
    const std::string written = WriteBraceTreeToString(RootList(tree));
    std::string expected = "{R,\r\n{H,\r\n";
    for (int i = 0; i < levels; ++i)
      expected += "{a,\r\n";
    expected.resize(expected.size() - 3);
    expected += std::string(levels + 2, '}') + "\r\n";
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(AllCursorsNull(RootList(tree)));
  }));
}

TEST(BraceWriter, LargeOutputGoesOutInLargeChunksAndStopsAtAFailingSink) {
  std::string input = "{R,{H";
  const std::string record(5000, 'x');
  for (int i = 0; i < 2000; ++i)
    input += ",{" + record + "}";                     // about 10 MB
  input += ",{" + std::string(3 << 20, 'y') + "}}}";  // one text of 3 MB
  BraceTree tree = ParseBraceText(input);

  std::vector<std::size_t> chunks;
  std::string written;
  ASSERT_TRUE(WriteBraceTree(RootList(tree), [&](std::string_view bytes) {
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
  BraceTree back = ParseBraceText(written);
  EXPECT_EQ(DumpList(*back.top), DumpList(*tree.top));

  int calls = 0;
  EXPECT_FALSE(WriteBraceTree(RootList(tree), [&](std::string_view) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
