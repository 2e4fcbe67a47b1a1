// The one pass: the reader's rules applied token by token, each record built as a small
// tree of its own, filtered by the filters' own per-record steps and written at once.
//
// Depths are those of the reader: 0 the top list, 1 the root list, 2 the list of a group
// of the root list, 3 a document's or a catalog's list, 4 a catalog item's. A group of
// the root list is filtered by what its header makes it (the first "Documents" group,
// the first "References" group, or neither), and its header is the last one captured
// when its list closes. Exchange files capture it before its first item. A file that
// captures another one after items have been filtered under the first is read again,
// with a second reading running ahead that finds each group's final header first.
#include "filter/exchange_pass.h"

#include <utility>

#include "brace/builder.h"
#include "brace/stream_writer.h"
#include "config/field.h"
#include "filter/catalog.h"
#include "filter/documents.h"
#include "filter/exchange_shape.h"

namespace {

// Keeps the first bytes read, for the result.
class RecordingSource : public ChunkSource {
 public:
  RecordingSource(ChunkSource& source, std::string& first) : source_(source), first_(first) {}
  std::size_t Read(char* into, std::size_t room) override {
    const std::size_t size = source_.Read(into, room);
    Keep({into, size});
    return size;
  }
  std::string_view Next(char* buffer, std::size_t room) override {
    const std::string_view bytes = source_.Next(buffer, room);
    Keep(bytes);
    return bytes;
  }
  bool Failed() const override { return source_.Failed(); }

 private:
  void Keep(std::string_view bytes) {
    if (first_.size() < PassResult::kFirstBytes)
      first_.append(bytes.substr(0, PassResult::kFirstBytes - first_.size()));
  }

  ChunkSource& source_;
  std::string& first_;
};

// Runs ahead of the pass: gives the header each group of the root list has when its
// list closes, one group after the other.
class HeaderLookahead {
 public:
  explicit HeaderLookahead(ChunkSource& source) : scanner_(*this, source) {}

  // The header of the next group of the root list to close; empty when it has none,
  // or when the input ends first.
  std::string NextRootGroupHeader() {
    closed_ = false;
    while (!closed_ && !over_ && scanner_.Run()) {
    }
    return closed_ ? header_ : std::string();
  }

  std::string* Sink() {
    scratch_.clear();
    return &scratch_;
  }
  bool Open(const BraceToken& token) {
    if (depth_ == 1)
      hasChildren_ = false;
    if (depth_ == 2) {
      if (token.kept)
        Capture(token.View());
      hasChildren_ = true;
    }
    ++depth_;
    return true;
  }
  bool Close(const BraceToken& token) {
    if (depth_ == 0) {
      over_ = true;  // a "}" with no list open ends the read
      return false;
    }
    --depth_;
    if (depth_ != 1)
      return true;
    if (token.kept && !hasChildren_)
      Capture(token.View());
    header_ = captured_;
    closed_ = true;
    return false;
  }

 private:
  void Capture(std::string_view text) { captured_.assign(text); }

  BraceScanner<HeaderLookahead> scanner_;
  std::string scratch_;
  long long depth_ = 0;
  std::string captured_;
  bool hasChildren_ = false;
  bool closed_ = false;
  bool over_ = false;
  std::string header_;
};

enum class GroupRole { kUnknown, kDocuments, kCatalogs, kOther };
enum class RecordKind { kDocument, kOther, kCatalogHead, kCatalogItem };

class Pass {
 public:
  Pass(const PassOutput& output, const PassSettings& settings, HeaderLookahead* lookahead)
      : settings_(settings),
        output_(output),
        sink_(output.write ? output.write : ByteSink([](std::string_view) { return true; })),
        writer_(sink_),
        builder_(StartTree(record_)),
        lookahead_(lookahead) {}
  // The writer's buffers go with the pass: whatever they hold must be taken first.
  ~Pass() {
    if (output_.taken)
      output_.taken();
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  // Reads source to its end; false when a header captured late means reading again
  // with a lookahead.
  bool Run(ChunkSource& source, std::size_t chunk, PassResult& result) {
    BraceScanner<Pass> scanner(*this, source, chunk);
    scanner.Run();
    if (anomaly_)
      return false;
    result.readFailed = source.Failed();
    if (tooLarge_)
      result.fault = ExchangeFault::kTooLarge;
    else if (depth_ > 0)
      result.fault = ExchangeFault::kOpenLists;
    else if (depth_ < 0)
      result.fault = ExchangeFault::kUnmatchedClose;
    else if (!outerSeen_)
      result.fault = ExchangeFault::kNoOuterGroup;
    else if (skipping_)
      result.fault = ExchangeFault::kRootNotText;
    result.openLists = depth_ > 0 ? depth_ : 0;
    result.documentsGroup = documentsTaken_;
    result.catalogsGroup = catalogsTaken_;
    result.documents = documentCounts_;
    result.catalogs = catalogCounts_;
    const bool finished = writer_.Finish();
    const bool taken = !output_.taken || output_.taken();
    result.writeFailed = restartFailed_ || !finished || !taken;
    return true;
  }

  std::string* Sink() {
    if (inRecord_)
      return &record_.source;
    scratch_.clear();
    return &scratch_;
  }

  bool Open(const BraceToken& token) {
    if (inRecord_) {
      if (!RecordText(token) || OpenGroup(builder_) == kNoItem)
        return Stop();
      ++depth_;
      return true;
    }
    switch (depth_) {
      case 0:  // a text of the top list goes nowhere; a group starts the output anew
        StartOuterGroup();
        break;
      case 1:
        if (token.kept)
          RootText(token.View());
        StartRootGroup();
        break;
      case 2:
        if (token.kept && !Capture(token.View()))
          return false;
        if (!skipping_) {
          GroupChildBegins();
          if (role_ == GroupRole::kCatalogs)
            StartCatalog();
          else
            StartRecord(role_ == GroupRole::kDocuments ? RecordKind::kDocument
                                                       : RecordKind::kOther);
        }
        groupHasChildren_ = true;
        break;
      default:
        // Not skipping, the only list read here outside a record is a catalog's.
        if (!skipping_) {
          if (token.kept)
            CatalogText(token.View());
          StartRecord(catalogChildren_ == 0 ? RecordKind::kCatalogHead : RecordKind::kCatalogItem);
        }
        break;
    }
    ++depth_;
    return true;
  }

  bool Close(const BraceToken& token) {
    if (inRecord_) {
      if (!RecordText(token))
        return Stop();
      CloseGroup(builder_);
      if (--depth_ == recordBase_)
        return FinishRecord();
      return true;
    }
    switch (depth_) {
      case 0:  // a "}" with no list open ends the read
        depth_ = -1;
        return false;
      case 1:
        if (token.kept)
          RootText(token.View());
        EndOuterGroup();
        break;
      case 2:
        if (token.kept) {
          // The header while the list is still empty, else the list's last text item.
          if (!groupHasChildren_) {
            if (!Capture(token.View()))
              return false;
          } else if (!skipping_) {
            GroupText(token.View());
          }
        }
        EndRootGroup();
        break;
      default:
        if (!skipping_) {
          if (token.kept)
            CatalogText(token.View());
          EndCatalog();
        }
        break;
    }
    --depth_;
    return true;
  }

 private:
  // A limit of the record's tree was met: the read is over.
  bool Stop() {
    tooLarge_ = true;
    return false;
  }

  // A token inside a record: a text item of the record's tree; its bytes stay where
  // they were gathered. A dropped token's bytes go.
  bool RecordText(const BraceToken& token) {
    if (!token.kept) {
      record_.source.resize(token.begin);
      return true;
    }
    if (record_.source.size() > kMaxBraceBytes)
      return false;
    return AddTextAt(builder_, {static_cast<std::uint32_t>(token.text),
                                static_cast<std::uint32_t>(token.length)});
  }

  bool Capture(std::string_view text) {
    if (text.size() > kMaxBraceTextBytes)
      return Stop();
    if (role_ != GroupRole::kUnknown && lookahead_ == nullptr && text != groupHeader_) {
      anomaly_ = true;  // items were filtered under another header
      return false;
    }
    captured_.assign(text);
    return true;
  }

  void StartOuterGroup() {
    if (outerSeen_ && output_.restart && !output_.restart())
      restartFailed_ = true;
    outerSeen_ = true;
    writer_.Restart();
    rootStarted_ = false;
    skipping_ = false;
    documentsTaken_ = catalogsTaken_ = false;
    documentCounts_.reset();
    catalogCounts_.reset();
    if (settings_.tally != nullptr)
      *settings_.tally = {};
  }

  void EndOuterGroup() {
    if (!rootStarted_)
      skipping_ = true;  // an empty root list
    else if (!skipping_)
      writer_.EndRoot();
  }

  void RootText(std::string_view text) {
    if (skipping_)
      return;
    if (!rootStarted_) {
      writer_.BeginRoot(text);
      rootStarted_ = true;
    } else {
      writer_.RootText(text);
    }
  }

  void StartRootGroup() {
    // A root list that begins with a group is no exchange text; a later top-level
    // group may still be one.
    if (!rootStarted_)
      skipping_ = true;
    role_ = GroupRole::kUnknown;
    groupHasChildren_ = false;
    groupOpened_ = false;
    if (lookahead_ != nullptr)
      groupHeader_ = lookahead_->NextRootGroupHeader();
  }

  // What the group's header makes it: FindGroup takes the first group of each header.
  void FixRole() {
    if (lookahead_ == nullptr)
      groupHeader_ = captured_;
    if (groupHeader_ == kDocumentsHeader && !documentsTaken_) {
      role_ = GroupRole::kDocuments;
      documentsTaken_ = true;
    } else if (groupHeader_ == kCatalogsHeader && !catalogsTaken_) {
      role_ = GroupRole::kCatalogs;
      catalogsTaken_ = true;
    } else {
      role_ = GroupRole::kOther;
    }
  }

  void GroupChildBegins() {
    if (role_ == GroupRole::kUnknown)
      FixRole();
    if (role_ == GroupRole::kDocuments && !documentCounts_)
      documentCounts_.emplace();
    if (role_ == GroupRole::kCatalogs && !catalogCounts_)
      catalogCounts_.emplace();
  }

  // The group's header and list brace go out with its first item that stays.
  void OpenGroupOutput() {
    if (!groupOpened_) {
      writer_.OpenRootGroup(groupHeader_);
      groupOpened_ = true;
    }
  }

  // A text item after a group in the list of a root-list group.
  void GroupText(std::string_view text) {
    GroupChildBegins();
    if (role_ == GroupRole::kDocuments) {
      // Kept unexamined, and counted as a document of the empty type.
      ++documentCounts_->before;
      ++documentCounts_->after;
      if (settings_.tally != nullptr) {
        TypeCount& count = settings_.tally->documents.Of(ExtractField({}, 1));
        ++count.before;
        ++count.after;
      }
    }
    // In the catalogs' list it is kept unexamined and has no items to count.
    OpenGroupOutput();
    writer_.Text(text);
  }

  void EndRootGroup() {
    if (role_ == GroupRole::kUnknown) {
      FixRole();  // the list is empty: the header captured last is the group's
    }
    role_ = GroupRole::kUnknown;
    if (skipping_)
      return;
    if (groupOpened_)
      writer_.CloseList();
    else
      writer_.EmptyRootGroup(groupHeader_);
  }

  void StartRecord(RecordKind kind) {
    inRecord_ = true;
    recordKind_ = kind;
    recordBase_ = depth_;  // the depth of the list that holds the record
    OpenGroup(builder_);
  }

  // The record's own list has closed: the record is filtered, and written if it stays.
  bool FinishRecord() {
    inRecord_ = false;
    FinishTree(builder_);
    constexpr BraceItem kRecord = kTopGroup + 1;
    switch (recordKind_) {
      case RecordKind::kDocument:
        ++documentCounts_->before;
        if (KeepDocument(record_, kRecord, settings_.baseName, settings_.rules, settings_.tally)) {
          ++documentCounts_->after;
          OpenGroupOutput();
          writer_.Item(record_, kRecord);
        }
        break;
      case RecordKind::kOther:
        OpenGroupOutput();
        writer_.Item(record_, kRecord);
        break;
      case RecordKind::kCatalogHead:
        std::swap(record_, head_);
        headIsGroup_ = true;
        typeText_.clear();
        CatalogTypeKnown();
        break;
      case RecordKind::kCatalogItem: {
        ++catalogChildren_;
        bool rewritten = false;
        if (KeepCatalogItem(record_, kRecord, catalogRules_, rewriteScratch_, rewritten)) {
          ++catalogLeft_;
          rewrittenLeft_ += rewritten ? 1 : 0;
          OpenCatalogOutput();
          writer_.Item(record_, kRecord);
        }
        break;
      }
    }
    if (record_.tooLarge)
      return Stop();  // a rewritten record beyond the tree's limits
    ClearRecord();
    return true;
  }

  void ClearRecord() {
    record_.source.clear();
    record_.added.clear();
    record_.headers.clear();
    record_.tooLarge = false;
    // After a swap with the held type item the nodes may have no block at all.
    record_.nodes.count = 0;
    record_.nodes.push_back({0, kGroupBit});
    builder_.open.clear();
    builder_.open.push_back(kTopGroup);
  }

  void StartCatalog() {
    catalogChildren_ = 0;
    catalogLeft_ = 0;
    rewrittenLeft_ = 0;
    catalogOpened_ = false;
    headIsGroup_ = false;
    typeText_.clear();
    catalogCount_ = nullptr;
  }

  // The catalog's first child is in hand: its type is known.
  void CatalogTypeKnown() {
    catalogChildren_ = 1;
    catalogLeft_ = 1;
    const std::string_view type = ExtractField(typeText_, 1);
    catalogRules_ = RulesOfCatalog(type, settings_.baseName, settings_.rules, settings_.tally);
    if (settings_.tally != nullptr)
      catalogCount_ = &settings_.tally->catalogItems.Of(type);
  }

  // A text child of a catalog: its type item when first, else kept unexamined.
  void CatalogText(std::string_view text) {
    if (catalogChildren_ == 0) {
      typeText_.assign(text);
      CatalogTypeKnown();
      return;
    }
    ++catalogChildren_;
    ++catalogLeft_;
    OpenCatalogOutput();
    writer_.Text(text);
  }

  // The catalog's brace and type item go out with its first item that stays.
  void OpenCatalogOutput() {
    if (catalogOpened_)
      return;
    OpenGroupOutput();
    writer_.OpenList();
    if (headIsGroup_)
      writer_.Item(head_, kTopGroup + 1);
    else
      writer_.Text(typeText_);
    catalogOpened_ = true;
  }

  void EndCatalog() {
    const long long typeItems = catalogChildren_ > 0 ? 1 : 0;
    if (settings_.tally != nullptr) {
      // A catalog without children is counted under the empty type.
      TypeCount& count = catalogCount_ != nullptr
                             ? *catalogCount_
                             : settings_.tally->catalogItems.Of(ExtractField({}, 1));
      count.before += catalogChildren_ - typeItems;
      count.after += catalogLeft_ - typeItems;
      settings_.tally->rewrittenItems += rewrittenLeft_;
    }
    catalogCounts_->before += catalogChildren_;
    if (catalogChildren_ == 0) {
      OpenGroupOutput();
      writer_.EmptyGroup();  // an empty group has no type item and stays
    } else if (catalogLeft_ != 1) {
      catalogCounts_->after += catalogLeft_;
      writer_.CloseList();
    }
    // A catalog left with its type item only goes: it was never written.
  }

  const PassSettings& settings_;
  const PassOutput& output_;
  ByteSink sink_;
  StreamWriter writer_;
  BraceTree record_;
  BraceBuilder builder_;
  HeaderLookahead* lookahead_;
  std::string scratch_;  // a token outside records

  long long depth_ = 0;
  std::string captured_;
  bool anomaly_ = false;
  bool tooLarge_ = false;
  bool restartFailed_ = false;

  // The top list and the root list.
  bool outerSeen_ = false;
  bool rootStarted_ = false;
  bool skipping_ = false;  // the root list began with a group or is empty: nothing to do
  bool documentsTaken_ = false;
  bool catalogsTaken_ = false;
  std::optional<FilterCounts> documentCounts_;
  std::optional<FilterCounts> catalogCounts_;

  // The group of the root list being read.
  GroupRole role_ = GroupRole::kUnknown;
  std::string groupHeader_;  // with a lookahead, its final header from the start
  bool groupHasChildren_ = false;
  bool groupOpened_ = false;

  // The record being read.
  bool inRecord_ = false;
  RecordKind recordKind_ = RecordKind::kOther;
  long long recordBase_ = 0;
  std::string rewriteScratch_;

  // The catalog being read.
  long long catalogChildren_ = 0;  // its children so far, type item included
  long long catalogLeft_ = 0;      // the same, of those that stay
  long long rewrittenLeft_ = 0;
  bool catalogOpened_ = false;
  bool headIsGroup_ = false;
  BraceTree head_;  // a type item that is a group
  std::string typeText_;
  CatalogRules catalogRules_;
  TypeCount* catalogCount_ = nullptr;
};

}  // namespace

PassResult FilterExchangeInOnePass(const OpenChunkSource& open, const PassOutput& output,
                                   const PassSettings& settings) {
  PassResult result;
  std::unique_ptr<ChunkSource> source = open();
  if (source == nullptr) {
    result.readFailed = true;
    return result;
  }
  {
    RecordingSource recording(*source, result.firstBytes);
    Pass pass(output, settings, nullptr);
    if (pass.Run(recording, settings.chunkBytes, result))
      return result;
  }
  // Read again, each group's header found ahead of it.
  if (output.restart && !output.restart()) {
    result.writeFailed = true;
    return result;
  }
  source = open();
  std::unique_ptr<ChunkSource> ahead = open();
  if (source == nullptr || ahead == nullptr) {
    result.readFailed = true;
    return result;
  }
  HeaderLookahead lookahead(*ahead);
  Pass pass(output, settings, &lookahead);
  if (settings.tally != nullptr)
    *settings.tally = {};
  result.firstBytes.clear();
  RecordingSource recording(*source, result.firstBytes);
  pass.Run(recording, settings.chunkBytes, result);
  return result;
}
