// The whole-run tests' one exchange and the lines a run writes about it.
#include "testing/exchange_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "log/messages.h"
#include "platform/path_state.h"
#include "testing/test_support.h"

namespace testing_support::exchange {

// Builds the texts that whole-run tests expect, so that a test can compare a complete log with one
// vector of strings. Small helpers make single messages by joining pieces through Message;
// SuccessLines and DeliveredLines collect them for one base, and Framed puts the run's own lines
// around those of all bases. The result carries no time stamps, as they are cut off the real log
// before comparison. Delivered is the one helper that looks at the disk, so it has to be called
// after the run has written the archive.
std::string RewrittenOnly() {
  std::string text(kExchange);
  // The next field is part of the search text and is put back unchanged. The pair has to occur in
  // kExchange: with no match, find gives npos and replace throws.
  const std::string_view field8 = "\"8\",\"9\"";
  return text.replace(text.find(field8), field8.size(), "\"0|0|\",\"9\"");
}

// The pieces are joined with nothing between them: name "B1" starts the line as "-B1", and the
// message follows at once.
std::string Line(std::string_view name, std::string_view message) {
  return Message({"-", name, message});
}

std::string PathLine(std::string_view name, std::string_view message, const std::string& path) {
  return Message({"-", name, message, path, msg::kPathClose});
}

// No blank is added before the number, so the text has to bring its own.
std::string Count(std::string_view text, long long count) {
  return Message({text, std::to_string(count)});
}

std::string Reason(std::initializer_list<std::string_view> pieces) {
  return "     " + Message(pieces);
}

std::string SummaryLine(Summary summary) {
  return Message({msg::kSummaryDelivered, std::to_string(summary.delivered), msg::kWithErrors,
                  std::to_string(summary.failed), msg::kDisabled,
                  std::to_string(summary.disabled)});
}

// The order is that of the expected log. Only the document count after filtering varies; the other
// three counts are fixed at 2.
std::vector<std::string> SuccessLines(std::string_view name, int documentsAfter) {
  return {Line(name, msg::kArchiveStarted),
          Line(name, msg::kLoading),
          Line(name, msg::kDocuments),
          Count(msg::kDocumentsBefore, 2),
          Count(msg::kDocumentsAfter, documentsAfter),
          Line(name, msg::kCatalogs),
          Count(msg::kCatalogItemsBefore, 2),
          Count(msg::kCatalogItemsAfter, 2),
          Line(name, msg::kWriteStarted),
          Line(name, msg::kWriteFinished)};
}

std::string Delivered(const std::string& target) {
  std::uint64_t size = 0;
  // EXPECT records a failure and goes on, so a missing archive is reported with its path and the
  // caller still gets a line to compare.
  EXPECT_TRUE(RegularFileSize(target, size)) << target;
  return Reason({msg::kDelivered, target, msg::kBytes, std::to_string(size)});
}

std::vector<std::string> DeliveredLines(std::string_view name, int documentsAfter,
                                        const std::string& target) {
  return Concat({SuccessLines(name, documentsAfter), {Delivered(target)}});
}

// Parts keep their order and duplicates stay; an empty part adds nothing, which lets Framed pass
// an empty warning list.
std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Three opening lines, the warnings, the bases' lines, then the summary and the stop line: one
// base with the 10 lines of SuccessLines and no warnings gives 3 + 0 + 10 + 2 = 15 lines.
std::vector<std::string> Framed(std::vector<std::string> bases, Summary summary,
                                std::vector<std::string> warnings) {
  return Concat({{std::string(msg::kStart), std::string(msg::kLoadingRuleFile),
                  std::string(msg::kLoadingBaseList)},
                 warnings,
                 bases,
                 {SummaryLine(summary), std::string(msg::kStop)}});
}

}  // namespace testing_support::exchange
