// Test support: a run log cut into its lines, each split into its time stamp and its
// message, so that tests compare messages exactly and check the stamps' shape apart.
#pragma once

#include <regex>
#include <string>
#include <vector>

struct LogLine {
  std::string timestamp;  // "year:month:day:hour:minute:second: ", or empty if malformed
  std::string message;    // the rest of the line, without its CR LF
};

// The shape of every time stamp: six numbers without leading zeros or grouping.
inline bool IsTimestamp(const std::string& text) {
  static const std::regex shape("(0|[1-9][0-9]*)(:(0|[1-9][0-9]?)){5}: ");
  return std::regex_match(text, shape);
}

// Splits the log's bytes at CR LF. A line whose start does not have the stamp's shape
// keeps its whole text as the message and an empty stamp; bytes after the last CR LF
// come back as a last line with timestamp "<unterminated>".
inline std::vector<LogLine> SplitLog(const std::string& bytes) {
  static const std::regex prefix("^(0|[1-9][0-9]*)(:(0|[1-9][0-9]?)){5}: ");
  std::vector<LogLine> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos)
      break;
    std::string line = bytes.substr(start, end - start);
    std::smatch match;
    if (std::regex_search(line, match, prefix)) {
      lines.push_back({match.str(), match.suffix().str()});
    } else {
      lines.push_back({"", line});
    }
    start = end + 2;
  }
  if (start < bytes.size())
    lines.push_back({"<unterminated>", bytes.substr(start)});
  return lines;
}

// The messages of the log, stamps checked and cut off; a bad stamp shows in the text.
inline std::vector<std::string> LogMessages(const std::string& bytes) {
  std::vector<std::string> messages;
  for (const LogLine& line : SplitLog(bytes)) {
    messages.push_back(IsTimestamp(line.timestamp)
                           ? line.message
                           : "[bad stamp '" + line.timestamp + "'] " + line.message);
  }
  return messages;
}
