// The exchange data file inside a work directory.
#include "base/data_file.h"

#include "brace/writer.h"
#include "log/messages.h"
#include "log/reason.h"
#include "log/run_log.h"
#include "platform/fs.h"
#include "platform/text_file.h"

ExchangeFault FindExchangeFault(const BraceTree& tree, int readDepth) {
  if (tree.tooLarge)
    return ExchangeFault::kTooLarge;
  if (readDepth > 0)
    return ExchangeFault::kOpenLists;
  if (readDepth < 0)
    return ExchangeFault::kUnmatchedClose;
  const BraceItem root = RootGroup(tree);
  if (root == kNoItem)
    return ExchangeFault::kNoOuterGroup;
  const BraceItem first = FirstChild(tree, root);
  if (first == kNoItem || IsGroup(tree, first))
    return ExchangeFault::kRootNotText;
  return ExchangeFault::kNone;
}

std::string ExchangeFaultReason(const BraceTree& tree, int readDepth, const std::string& path) {
  switch (FindExchangeFault(tree, readDepth)) {
    case ExchangeFault::kTooLarge:
      return PathReason(msg::kReasonTooLarge, path);
    case ExchangeFault::kOpenLists:
      return PathReason(std::string(msg::kReasonOpenLists) + IntToText(readDepth) + " (", path);
    case ExchangeFault::kUnmatchedClose:
      return PathReason(msg::kReasonUnmatchedClose, path);
    case ExchangeFault::kNoOuterGroup:
      return PathReason(msg::kReasonNoOuterList, path);
    case ExchangeFault::kRootNotText:
    case ExchangeFault::kNone:
      break;
  }
  return PathReason(msg::kReasonRootNotText, path);
}

bool RewriteDataFile(const std::string& path, const BraceTree& tree, BraceItem rootGroup,
                     SystemError& error) {
  TextFile file;
  if (!OpenTextFile(file, path, TextOpenMode::kReadWriteTruncate)) {
    error = LastSystemError();
    return false;
  }
  bool written = WriteBraceTree(
      tree, rootGroup, [&file](std::string_view chunk) { return WriteBytes(file, chunk); });
  SystemError writeError = file.error;
  bool closed = CloseTextFile(file);
  if (!written || !closed)
    error = written ? file.error : writeError;
  return written && closed;
}
