// An exchange data file read, filtered for one base and written in one pass, in bounded
// memory: held at once is one record (a document with its rows, a catalog item, a
// catalog's type item until one of its items stays, any other item of a root-list
// group) and fixed buffers. The output is that of the whole tree read, filtered by the
// document and catalog filters and written back; where only the last top-level group
// is written, a later one starts the output anew.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "brace/scanner.h"
#include "brace/writer.h"
#include "config/rules.h"
#include "filter/counts.h"
#include "filter/tally.h"

// What keeps a data file from being one complete exchange text.
enum class ExchangeFault {
  kNone,
  kTooLarge,        // one record beyond what the tree of a record holds: more than 4 GB of
                    // text, more than a thousand million items, or a text over 1 GB
  kOpenLists,       // the input ended inside open lists (openLists of them)
  kUnmatchedClose,  // a "}" with no list open
  kNoOuterGroup,    // the top list is empty, or its last item is not a group
  kRootNotText,     // that group's list (the root list) is empty or begins with a group
};

// Gives a fresh reading of the data file from its start; null when it cannot.
using OpenChunkSource = std::function<std::unique_ptr<ChunkSource>()>;

// Where the output goes. write may be empty (nothing is written); restart drops all
// that was written, for a later top-level group that starts the output anew; taken,
// when given, is called at the end of the pass, before the writer's buffers go, and
// waits until write has taken all it was handed (it may write a chunk while the next
// is made).
struct PassOutput {
  ByteSink write;
  std::function<bool()> restart;
  std::function<bool()> taken{};
};

struct PassSettings {
  std::string_view baseName;
  const RuleTable& rules;
  FilterTally* tally = nullptr;  // counts by object type, when asked for
  std::size_t chunkBytes = kBraceChunkBytes;
};

// What a pass found: the fault, else the counts of the filters, and facts for the
// warnings about a data file.
struct PassResult {
  ExchangeFault fault = ExchangeFault::kNone;
  long long openLists = 0;  // for kOpenLists
  bool readFailed = false;  // a read failed: the input ended there
  bool writeFailed = false;
  bool documentsGroup = false;  // the root list has a "Documents" group
  bool catalogsGroup = false;   // and a "References" group
  // The filters' counts, none for a group that is missing or has no children.
  std::optional<FilterCounts> documents;
  std::optional<FilterCounts> catalogs;
  // The file's first kFirstBytes bytes (fewer when it is shorter, or when the read
  // ended before a chunk smaller than them was followed by another): enough to judge
  // the text's encoding by.
  std::string firstBytes;
  static constexpr std::size_t kFirstBytes = 64 * 1024;
};

// Reads the data file from open(), filters it for settings.baseName and writes the
// result to output as it goes. The output is whole only when the result has no fault
// and no failure; a caller then keeps it, and drops it otherwise.
PassResult FilterExchangeInOnePass(const OpenChunkSource& open, const PassOutput& output,
                                   const PassSettings& settings);
