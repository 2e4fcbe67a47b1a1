// The brace reader on any bytes at all, the writer on every tree the reader builds, and
// the one pass, which must write what they give.
//
// Properties: the reader's tree keeps its invariants (TreeIsSound); the writer closes
// every brace it opens and ends every line in CR LF; and its output reads back as one
// complete brace text. For a complete brace text (the only kind the pipeline writes)
// whose texts can all be written back as they stand (the format has no escapes: see
// Representable), the tree read back is the tree written, and writing it again gives
// the same bytes. An input that ends inside open lists leaves groups without the header
// that the reader carries from group to group, which no written text can express.
//
// The writer hands its output on in chunks of 1 MiB and rewrites the last bytes it
// holds when a list closes. So the tree of one input in four is also written with a
// long text in front of its first text item, which puts the chunk boundary at a place
// in the output that the input chooses: the output must be the padding and the
// unpadded output, whatever falls on the boundary, and a sink that refuses the first
// chunk must end the write with false.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brace/reader.h"
#include "brace/tree_dump.h"
#include "brace/writer.h"
#include "filter/exchange_tree.h"
#include "filter/testing/one_pass.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/targets.h"

namespace {

// A text that the reader gives back unchanged from the writer's line "TEXT,": not
// empty, and no comma at either end for the reader to strip.
bool TextReadsBack(std::string_view text) {
  return !text.empty() && text.front() != ',' && text.back() != ',';
}

// Every text of the tree reads back, and so does every header: the reader gives a
// group of the root list the last header text it met, so an empty header after a
// non-empty one (which only a header text of commas gives) comes back as that one.
bool Representable(const BraceTree& tree, BraceItem root) {
  bool headerSeen = false;
  for (BraceItem item : Children(tree, root)) {
    if (!IsGroup(tree, item))
      continue;
    if (headerSeen && ItemHeader(tree, item).empty())
      return false;
    headerSeen = headerSeen || !ItemHeader(tree, item).empty();
  }
  // The nodes after root up to its end are its list and everything under it; the
  // reader removes nothing, so every one of them is written.
  for (BraceItem item = root + 1; item < EndOf(tree, root); ++item) {
    const std::string_view header = ItemHeader(tree, item);
    if (!IsGroup(tree, item) ? !TextReadsBack(ItemText(tree, item))
                             : !header.empty() && !TextReadsBack(header))
      return false;
  }
  return true;
}

bool BalancedWithCrLf(std::string_view written) {
  long long depth = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char byte = written[i];
    depth += byte == '{' ? 1 : byte == '}' ? -1 : 0;
    if (depth < 0 || (byte == '\n' && (i == 0 || written[i - 1] != '\r')))
      return false;
  }
  return depth == 0 && written.size() >= 2 && written.substr(written.size() - 2) == "\r\n";
}

// The size of the writer's chunks.
constexpr std::size_t kWriterChunk = std::size_t{1} << 20;

// Whether the output, as it arrives in chunks, is "{", the padding, then the unpadded
// output after its "{".
struct PaddedOutput {
  std::string_view padding;
  std::string_view written;
  std::size_t at = 0;  // output bytes so far
  bool same = true;

  bool Take(std::string_view bytes) {
    while (!bytes.empty() && same) {
      std::string_view expected = at == 0                ? written.substr(0, 1)
                                  : at <= padding.size() ? padding.substr(at - 1)
                                  : at - padding.size() < written.size()
                                      ? written.substr(at - padding.size())
                                      : std::string_view{};
      const std::size_t n = std::min(bytes.size(), expected.size());
      same = n > 0 && bytes.substr(0, n) == expected.substr(0, n);
      at += n;
      bytes.remove_prefix(n);
    }
    return true;
  }

  bool Complete() const { return same && at == padding.size() + written.size(); }
};

// One input in four: choice picks the offset of the boundary.
void CheckChunkBoundary(BraceTree& tree, BraceItem root, std::string_view written,
                        std::size_t choice) {
  const BraceItem first = FirstChild(tree, root);
  if (choice % 4 != 0 || IsGroup(tree, first))
    return;
  // The first drain sends all but the tail of a full buffer: the output's first
  // kWriterChunk bytes. Padding of this length puts that boundary at this offset in
  // the unpadded output (which starts with "{" TEXT).
  const std::size_t offset = choice / 4 % written.size();
  const std::size_t length = kWriterChunk - offset;
  static std::string padded;  // kept, so that each input does not allocate it anew
  padded.assign(length, 'p');
  padded.append(ItemText(tree, first));
  // The node is put back as it was afterwards; the padded copy stays in the added texts.
  const BraceNode original = tree.nodes[first];
  SetText(tree, first, padded);
  FUZZ_CHECK(!tree.tooLarge && ItemText(tree, first) == padded);

  PaddedOutput output{std::string_view(padded).substr(0, length), written};
  const bool complete =
      WriteBraceTree(tree, root, [&output](std::string_view bytes) { return output.Take(bytes); });
  FUZZ_CHECK(complete && output.Complete());

  int calls = 0;
  const bool refused =
      !WriteBraceTree(tree, root, [&calls](std::string_view) { return ++calls > 1; });
  FUZZ_CHECK(refused && calls == 1);
  tree.nodes[first] = original;
}

// What the tree gives for input with no rules: the file read, filtered (field 8 of
// catalog "214" is rewritten whatever the rules, and row tables and catalogs without
// rows or items go) and written; nothing for an input that is not one exchange text.
std::optional<std::string> FilteredByTree(std::string_view input) {
  static const RuleTable noRules;
  BraceRead read = ParseBraceText(std::string(input));
  if (filter_testing::TreeFault(read) != ExchangeFault::kNone)
    return std::nullopt;
  BraceTree& tree = read.tree;
  const BraceItem root = RootGroup(tree);
  FilterExchangeTree(tree, root, "", noRules);
  return WriteBraceTreeToString(tree, root);
}

// The one pass with no rules, in chunks of a size the input picks, writes what the
// tree gives, on the input and on that output again; and where the filters changed
// nothing of a text that reads back, the pass gives its own output back byte for byte.
void CheckOnePass(std::string_view input, const std::string& written, bool representable) {
  static const RuleTable noRules;
  const std::size_t chunk = 1 + (input.empty() ? 0 : static_cast<unsigned char>(input[0])) % 61;
  const std::optional<std::string> filtered = FilteredByTree(input);
  const filter_testing::Passed passed = filter_testing::RunPass(input, noRules, "", chunk);
  FUZZ_CHECK(filtered.has_value() == (passed.result.fault == ExchangeFault::kNone));
  if (!filtered)
    return;
  FUZZ_CHECK(passed.written == *filtered);
  const std::optional<std::string> twice = FilteredByTree(*filtered);
  const filter_testing::Passed again = filter_testing::RunPass(*filtered, noRules, "", chunk);
  FUZZ_CHECK(twice.has_value() == (again.result.fault == ExchangeFault::kNone));
  FUZZ_CHECK(!twice || again.written == *twice);
  if (representable && *filtered == written)
    FUZZ_CHECK(again.written == written);
}

}  // namespace

int FuzzBraceText(const std::uint8_t* data, std::size_t size) {
  BraceRead read = ParseBraceText(std::string(reinterpret_cast<const char*>(data), size));
  BraceTree& tree = read.tree;
  FUZZ_CHECK(!tree.nodes.empty() && TreeIsSound(tree) && !tree.tooLarge);
  const BraceItem root = RootGroup(tree);
  if (root == kNoItem)
    return 0;

  const std::string written = WriteBraceTreeToString(tree, root);
  FUZZ_CHECK(BalancedWithCrLf(written));
  const bool representable = read.depth == 0 && Representable(tree, root);
  CheckOnePass(std::string_view(reinterpret_cast<const char*>(data), size), written, representable);
  if (FirstChild(tree, root) != kNoItem)
    CheckChunkBoundary(tree, root, written, size > 0 ? data[size - 1] * 256 + data[0] : 0);

  const BraceRead backRead = ParseBraceText(written);
  const BraceTree& back = backRead.tree;
  FUZZ_CHECK(backRead.depth == 0 && TreeIsSound(back));
  const BraceItem backRoot = RootGroup(back);
  FUZZ_CHECK(backRoot != kNoItem);
  if (!representable)
    return 0;
  FUZZ_CHECK(DumpList(back, backRoot) == DumpList(tree, root));
  FUZZ_CHECK(WriteBraceTreeToString(back, backRoot) == written);
  return 0;
}
