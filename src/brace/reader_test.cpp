// Tests of the reader: a small exchange with headers and a tail, the rules at braces, commas,
// headers, line breaks and the end of input, agreement with the line-by-line reading on random
// input, and deep, long and wide inputs.
#include "brace/reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "brace/builder.h"
#include "brace/tree_dump.h"
#include "testing/test_support.h"

namespace {

TEST(BraceReader, ExchangeWithHeadersAndATextAfterAGroup) {
  // The root's first text spans two lines: the CR LFs go, then the one comma at its end, which
  // leaves HDR,1,A2. The text "tail" stands at depth 3, where a token is always an item; only at
  // depth 2 can it become a header.
  const std::string file =
      "{HDR,1,\r\n"
      "A2,\r\n"
      "{\"Documents\",\r\n"
      "{Doc,12,{r1,x}},\r\n"
      "{Doc,13,{r2},tail}},\r\n"
      "{\"References\",\r\n"
      "{Cat,7}}}\r\n";
  BraceRead read = ParseBraceText(file);
  BraceTree& tree = read.tree;
  EXPECT_EQ(read.depth, 0);
  EXPECT_EQ(DumpTree(tree),
            "group\n"
            "  text: HDR,1,A2\n"
            "  group, header: \"Documents\"\n"
            "    group\n"
            "      text: Doc,12\n"
            "      group\n"
            "        text: r1,x\n"
            "    group\n"
            "      text: Doc,13\n"
            "      group\n"
            "        text: r2\n"
            "      text: tail\n"
            "  group, header: \"References\"\n"
            "    group\n"
            "      text: Cat,7\n");
  EXPECT_TRUE(TreeIsSound(tree));
  // The pipeline takes the last item of the top list as the root group.
  ASSERT_NE(RootGroup(tree), kNoItem);
  EXPECT_EQ(ItemText(tree, FirstChild(tree, RootGroup(tree))), "HDR,1,A2");
}

// One input with the dump and the depth counter it must give: 0 when every list was closed, a
// positive number of lists left open, or -1 after a "}" too many.
struct ReadCase {
  const char* name;
  std::string input;
  std::string tree;  // DumpTree
  int depth;
};

TEST(BraceReader, EdgeCases) {
  // A header is captured at depth 2 but given when the group closes, so in {R,{H,{d1},X,{d2}}} the
  // later X replaces H. In {R,{H,{d}} the input ends at depth 1, and the root itself takes the H
  // captured last. For commas, {,,} holds a token of two bytes that loses both and stays as an
  // empty text, while the single comma of {,} is dropped before any stripping.
  const std::vector<ReadCase> cases = {
      {"empty file", "", "", 0},
      {"empty braces", "{}", "group\n", 0},
      {"commas stay inside a token", "{a,b,c}", "group\n  text: a,b,c\n", 0},
      {"one comma stripped each side", "{,x,}", "group\n  text: x\n", 0},
      {"only one comma each side", "{,,x,,}", "group\n  text: ,x,\n", 0},
      {"two commas: empty text", "{,,}", "group\n  text: \n", 0},
      {"one comma: no item", "{,}", "group\n", 0},
      {"comma tokens between groups", "{R,{H,{a},{b},}}",
       "group\n  text: R\n  group, header: H\n    group\n      text: a\n    group\n"
       "      text: b\n",
       0},
      {"lines joined after a comma", "{a,\r\nb}", "group\n  text: a,b\n", 0},
      {"lines joined with nothing between", "{a\r\nb}", "group\n  text: ab\n", 0},
      {"lone LF ends a line", "{a\nb\n}", "group\n  text: ab\n", 0},
      {"empty lines", "{a\r\n\r\n\n\r\nb}", "group\n  text: ab\n", 0},
      {"lone CR is data", "{a\rb\r}", "group\n  text: a\rb\r\n", 0},
      {"only the CR before LF goes", "{a\r\r\nb}", "group\n  text: a\rb\n", 0},
      {"blanks stay", "{{x}  {y}}",
       "group\n  group, header: x\n  text:   \n"
       "  group, header: y\n",
       0},
      {"depth 2: later token replaces the header", "{R,{H,{d1},X,{d2}}}",
       "group\n  text: R\n  group, header: X\n    group\n      text: d1\n    group\n"
       "      text: d2\n",
       0},
      {"depth 2: token before } after an item", "{R,{H,{d1},Y}}",
       "group\n  text: R\n  group, header: H\n    group\n      text: d1\n    text: Y\n", 0},
      {"depth 2: token before } in an empty list", "{R,{H}}",
       "group\n  text: R\n  group, header: H\n", 0},
      {"header kept for an empty group", "{R,{\"Documents\",{d}},{}}",
       "group\n  text: R\n  group, header: \"Documents\"\n    group\n      text: d\n"
       "  group, header: \"Documents\"\n",
       0},
      {"header kept for a list that begins with {", "{R,{H1,{d}},{{e}}}",
       "group\n  text: R\n  group, header: H1\n    group\n      text: d\n"
       "  group, header: H1\n    group\n      text: e\n",
       0},
      {"depth 3 tokens are items", "{R,{H,{T,{x}}}}",
       "group\n  text: R\n  group, header: H\n    group\n      text: T\n      group\n"
       "        text: x\n",
       0},
      {"text before the outermost group", "pre,{R}", "text: pre\ngroup\n  text: R\n", 0},
      {"a second outermost group", "{a}{b}", "group\n  text: a\ngroup\n  text: b\n", 0},
      {"text after the last brace dropped", "{a}tail\r\nmore", "group\n  text: a\n", 0},
      {"final line break makes no difference", "{a}\r\n", "group\n  text: a\n", 0},
      {"} between double quotes closes", "{a\"}\"}", "group\n  text: a\"\ntext: \"\n", -1},
      {"} with no list open ends the read", "x}rest{y}", "text: x\n", -1},
      {"} at depth 0 after a group", "{a}}{b}", "group\n  text: a\n", -1},
      {"0x1A ends the input", "{a}\x1A{b}", "group\n  text: a\n", 0},
      {"0x1A inside a list", "{R,\x1A}", "group\n", 1},
      {"end of input in the root list: root takes the header", "{R,{H,{d}}",
       "group, header: H\n  text: R\n  group, header: H\n    group\n      text: d\n", 1},
      {"end of input deeper: no headers", "{R,{\"Documents\",{d",
       "group\n  text: R\n  group\n    group\n", 3},
      {"unclosed groups after text", "{R,{H,{d}},{e",
       "group\n  text: R\n  group, header: H\n"
       "    group\n      text: d\n  group\n",
       2},
  };
  for (const ReadCase& c : cases) {
    BraceRead read = ParseBraceText(c.input);
    BraceTree& tree = read.tree;
    EXPECT_EQ(DumpTree(tree), c.tree) << c.name;
    EXPECT_EQ(read.depth, c.depth) << c.name;
    EXPECT_TRUE(TreeIsSound(tree)) << c.name;
    // These reads use the default limits, so a set tooLarge would mean that a short input was cut
    // off.
    EXPECT_FALSE(tree.tooLarge) << c.name;
  }
}

// Beyond its limits the read stops where it stands and says so; the tree it leaves is
// sound. The limits of the program are 32-bit ones; these are made small for the test.
TEST(BraceReader, InputBeyondTheLimitsIsNotTakenForATree) {
  struct LimitCase {
    const char* name;
    std::string input;
    BraceLimits limits;
    bool tooLarge;
    std::string tree;  // DumpTree of what was read
  };
  // The limits stand in the order bytes, items, text length. The input {R,{H,{a}}} has 11 bytes,
  // so a limit of 10 refuses it before any scanning and only the top group is left, which dumps as
  // nothing. With 6 items allowed, the "{" before b asks for a seventh node and ends the read at
  // depth 2.
  const std::vector<LimitCase> cases = {
      {"bytes at the limit",
       "{R,{H,{a}}}",
       {11, 100, 100},
       false,
       "group\n  text: R\n  group, header: H\n    group\n      text: a\n"},
      {"one byte more than the limit", "{R,{H,{a}}}", {10, 100, 100}, true, ""},
      // The top group, the root group, R, H's group, the document and a.
      {"items at the limit",
       "{R,{H,{a}}}",
       {100, 6, 100},
       false,
       "group\n  text: R\n  group, header: H\n    group\n      text: a\n"},
      // The read stops inside the list of H: no group takes a header.
      {"one item more than the limit",
       "{R,{H,{a},{b}}}",
       {100, 6, 100},
       true,
       "group\n  text: R\n  group\n    group\n      text: a\n"},
      {"one text more than the limit",
       "{R,{H,{a},b}}",
       {100, 6, 100},
       true,
       "group\n  text: R\n  group\n    group\n      text: a\n"},
      {"a text at the limit", "{abc}", {100, 100, 3}, false, "group\n  text: abc\n"},
      {"a text longer than the limit",
       "{R,{H,{abcd}}}",
       {100, 100, 3},
       true,
       "group\n  text: R\n  group\n    group\n"},
      {"a header longer than the limit",
       "{R,{abcd,{x}}}",
       {100, 100, 3},
       true,
       "group\n  text: R\n  group\n"},
  };
  for (const LimitCase& c : cases) {
    BraceTree tree = ParseBraceText(c.input, c.limits).tree;
    EXPECT_EQ(tree.tooLarge, c.tooLarge) << c.name;
    EXPECT_EQ(DumpTree(tree), c.tree) << c.name;
    EXPECT_TRUE(TreeIsSound(tree)) << c.name;
  }
}

// The reading as the format defines it: one call per list, line by line, in the
// program's text mode. Recursive, so only for small inputs.
struct LineInput {
  std::string_view bytes;
  std::size_t position = 0;
  // Set once the last bytes are handed out without an LF, or when a call finds nothing left. Input
  // that ends in LF therefore gives one more, empty, line before the end is known.
  bool atEnd = false;
};

void ReadNextLine(LineInput& input, std::string& line) {
  line.clear();
  if (input.position == input.bytes.size()) {
    input.atEnd = true;
    return;
  }
  std::size_t lf = input.bytes.find('\n', input.position);
  if (lf == std::string_view::npos) {
    line = input.bytes.substr(input.position);
    input.position = input.bytes.size();
    input.atEnd = true;
    return;
  }
  line = input.bytes.substr(input.position, lf - input.position);
  // One CR at most goes with the LF: a line ending in CR CR LF keeps its first CR as data. A last
  // line without LF returned above with its CR kept.
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  input.position = lf + 1;
}

struct LineReader {
  BraceBuilder builder;
  LineInput input;
  // Starts at -1 because each list raises it on entry, which makes the top list's depth 0.
  int depth = -1;
  // The text read but not yet cut, shared by all the nested calls: each takes its part off the
  // front.
  std::string pending;
  std::string token;
  // Outlives the list it was captured in, so a later group of the root list without a header of
  // its own takes it again.
  std::string capturedHeader;
};

std::string StripToken(std::string token) {
  if (!token.empty() && token.front() == ',')
    token.erase(0, 1);
  // Tested anew after the first comma is gone, as the token may be empty by now. At most one comma
  // goes at each side: ",,x,," becomes ",x,".
  if (!token.empty() && token.back() == ',')
    token.pop_back();
  return token;
}

// Reads the list of group, the innermost group open in the builder. Returns whether
// the list was closed by its "}" (rather than by the end of the input).
bool ReadListLineByLine(LineReader& r, BraceItem group) {
  BraceTree& tree = r.builder.tree;
  // Lowered again only at a "}", so when the input ends inside lists the counter still tells how
  // many were open.
  ++r.depth;
  for (;;) {
    if (r.pending.empty()) {
      if (r.input.atEnd)
        return false;
      ReadNextLine(r.input, r.pending);
    }
    const std::size_t o = r.pending.find('{');
    const std::size_t c = r.pending.find('}');
    // The nearer brace decides: "{" opens an inner list, "}" closes this one.
    if (o != std::string::npos && (c == std::string::npos || o < c)) {
      r.token = r.pending.substr(0, o);
      if (o > 0 && r.token != ",") {
        r.token = StripToken(r.token);
        // Before a "{" a token at depth 2 is a header even when the list already has items; before
        // a "}" it is one only in an empty list.
        if (r.depth == 2) {
          r.capturedHeader = r.token;
        } else {
          AddText(r.builder, r.token);
        }
      }
      // The brace must be off the pending text before the call below, which goes on reading from
      // the same string.
      r.pending.erase(0, o + 1);
      const BraceItem inner = OpenGroup(r.builder);
      const bool closed = ReadListLineByLine(r, inner);
      // The shared counter is back at 1 here when a group of the root list was closed. It is also
      // 1 in the top list's call when the input ended inside the root list, and then the root
      // takes the header, as TreeReader's Finish has it.
      if (r.depth == 1 && !r.capturedHeader.empty()) {
        // Stored once for every group that takes it, where TreeReader lets groups share one
        // number. The trees are compared by their dumps, so this makes no difference.
        tree.headers.push_back(StoreText(tree, r.capturedHeader));
        SetHeaderNumber(tree, inner, static_cast<std::uint32_t>(tree.headers.size()));
      }
      if (!closed)
        return false;  // every list still open ends with the input
    } else if (c != std::string::npos) {
      r.token = r.pending.substr(0, c);
      if (c > 0 && r.token != ",") {
        r.token = StripToken(r.token);
        // The list is still empty when no node has been added after its group.
        if (r.depth == 2 && tree.nodes.size() == group + std::size_t{1}) {
          r.capturedHeader = r.token;
        } else {
          AddText(r.builder, r.token);
        }
      }
      r.pending.erase(0, c + 1);
      // Gives the caller its own depth back. For a "}" in the top list it goes from 0 to -1, the
      // depth that ParseBraceText reports for it.
      --r.depth;
      // The top group stays open for FinishTree to close.
      if (group != kTopGroup)
        CloseGroup(r.builder);
      return true;
    } else {
      // What is left without a brace at the end of the input is dropped, like the text after the
      // last brace in ParseBraceText.
      if (r.input.atEnd)
        return false;
      std::string line;
      ReadNextLine(r.input, line);
      // Lines are joined with nothing between them, so a token may run over several.
      r.pending += line;
    }
  }
}

TEST(BraceReader, AgreesWithLineByLineReadingOnRandomInput) {
  // A fixed seed gives the same inputs in each run, so a failure can be repeated.
  std::mt19937 random(20261222);
  // Braces and commas are repeated to make them frequent: each has 3 chances in 16. The blank
  // after \x1A also ends the escape, which would otherwise take in the a as a hex digit.
  const std::string alphabet = "{{{}}},,,\r\n\x1A aH\"";
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 47, so empty inputs are tried too.
    std::string input(random() % 48, '\0');
    for (char& byte : input) {
      // Mostly the bytes that matter, sometimes any byte at all.
      byte = random() % 8 == 0 ? static_cast<char>(random() % 256)
                               : alphabet[random() % alphabet.size()];
    }
    BraceTree expected;
    // The line reader does not know 0x1A, so its input is cut there beforehand. Without one, find
    // gives npos and substr keeps everything.
    const std::size_t eof = input.find('\x1A');
    LineReader lineReader{
        StartTree(expected), {std::string_view(input).substr(0, eof)}, -1, {}, {}, {}};
    ReadListLineByLine(lineReader, kTopGroup);
    // Sets the ends of the lists that the input left open; the dump below needs a finished tree.
    FinishTree(lineReader.builder);

    BraceRead read = ParseBraceText(input);
    BraceTree& tree = read.tree;
    // ASSERT stops at the first input that differs, printed with its control bytes escaped.
    ASSERT_EQ(DumpTree(tree), DumpTree(expected)) << testing::PrintToString(input);
    ASSERT_EQ(read.depth, lineReader.depth) << testing::PrintToString(input);
    ASSERT_TRUE(TreeIsSound(tree)) << testing::PrintToString(input);
  }
}

// Sizes large enough that recursion or quadratic work would show, small enough to keep
// the suite quick; the benchmark takes the full sizes.
TEST(BraceReader, DeepNestingOnASmallStack) {
  ASSERT_TRUE(testing_support::RunOnSmallStack([] {
    const int levels = 200000;
    std::string input;
    // Each opening is three bytes, so the first levels * 3 bytes, read again at the end of this
    // test, hold all the "{" and no "}".
    for (int i = 0; i < levels; ++i)
      input += "{a,";
    for (int i = 0; i < levels; ++i)
      input += "}";
    BraceRead read = ParseBraceText(input);
    BraceTree& tree = read.tree;
    EXPECT_EQ(read.depth, 0);
    int depth = 0;
    BraceItem group = kTopGroup;
    // Follows the last child down. Each list holds the text a and then the next group, except the
    // innermost, where the last child is the text and the loop ends after counting every level.
    for (BraceItem last = LastChild(tree, group); last != kNoItem && IsGroup(tree, last);
         last = LastChild(tree, group)) {
      group = last;
      ++depth;
    }
    EXPECT_EQ(depth, levels);
    ASSERT_NE(LastChild(tree, group), kNoItem);
    EXPECT_EQ(ItemText(tree, LastChild(tree, group)), "a");

    // Unclosed: the read ends with every list still open.
    EXPECT_EQ(ParseBraceText(input.substr(0, levels * 3)).depth, levels);
  }));
}

TEST(BraceReader, OneLongLineOfManyGroups) {
  const int groups = 300000;
  std::string input = "{R,{\"Documents\"";
  // The comma before the first group belongs to the header's token and is stripped from it; each
  // later one is a token of its own and is dropped, so the list holds nothing but the groups.
  for (int i = 0; i < groups; ++i)
    input += ",{d,{r}}";
  input += "}}";
  BraceRead read = ParseBraceText(input + "\r\n");
  BraceTree& tree = read.tree;
  EXPECT_EQ(read.depth, 0);
  const BraceItem documents = FindGroup(tree, RootGroup(tree), "\"Documents\"");
  ASSERT_NE(documents, kNoItem);
  EXPECT_EQ(CountItems(tree, documents), static_cast<std::size_t>(groups));
  EXPECT_EQ(ItemText(tree, FirstChild(tree, LastChild(tree, documents))), "d");
}

TEST(BraceReader, HugeList) {
  const int items = 1000000;
  std::string input = "{";
  // The comma and line break between groups leave a lone comma, which is no item. Each x stands at
  // depth 2 in an empty list, so it becomes that group's header, and the root list has exactly one
  // item per round.
  for (int i = 0; i < items; ++i)
    input += "{x},\r\n";
  input += "}";
  BraceRead read = ParseBraceText(input);
  BraceTree& tree = read.tree;
  EXPECT_EQ(read.depth, 0);
  EXPECT_EQ(CountItems(tree, RootGroup(tree)), static_cast<std::size_t>(items));
  EXPECT_TRUE(TreeIsSound(tree));
}

}  // namespace
