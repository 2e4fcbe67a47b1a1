// The whole-run tests' one exchange: a small data file in the writer's own layout, what
// the filter makes of it for base B1 of kRules, and the log lines a run writes about it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support::exchange {

// Two documents (the first with a row table of two rows) and a catalog "214" with one
// item.
inline constexpr std::string_view kExchange =
    "{\"HDR\",\r\n"
    "{\"Documents\",\r\n"
    "{Inv,\r\n"
    "{\"1\",\"A\"},\r\n"
    "{\"s\",\r\n"
    "{\"t\",\r\n"
    "{Goods,\r\n"
    "{\"g1\"},\r\n"
    "{\"g2\"}}}}},\r\n"
    "{Inv,\r\n"
    "{\"2\",\"B\"}}},\r\n"
    "{\"References\",\r\n"
    "{214,\r\n"
    "{\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"}}}}\r\n";

// Base B1 keeps only the documents whose second field is "A".
inline constexpr std::string_view kRules = "B1,1,Inv,2,2,\"A\"\r\n";

// kExchange for B1: document "1" alone, and the 214 item rewritten.
inline constexpr std::string_view kFiltered =
    "{\"HDR\",\r\n"
    "{\"Documents\",\r\n"
    "{Inv,\r\n"
    "{\"1\",\"A\"},\r\n"
    "{\"s\",\r\n"
    "{\"t\",\r\n"
    "{Goods,\r\n"
    "{\"g1\"},\r\n"
    "{\"g2\"}}}}}},\r\n"
    "{\"References\",\r\n"
    "{214,\r\n"
    "{\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"0|0|\",\"9\"}}}}\r\n";

// kExchange for a base without rules: only field 8 of the 214 item changes.
std::string RewrittenOnly();

// Log messages, time stamps cut off. A base's line: "-", its name, the message.
std::string Line(std::string_view name, std::string_view message);
// A base's line that names a path: the message, the path, ")!".
std::string PathLine(std::string_view name, std::string_view message, const std::string& path);
// A count line: the text, then the number.
std::string Count(std::string_view text, long long count);
// An added line (a reason, a delivery, a warning): five blanks, then the pieces.
std::string Reason(std::initializer_list<std::string_view> pieces);

// What became of the entries of a base list.
struct Summary {
  int delivered = 0;
  int failed = 0;
  int disabled = 0;
};
std::string SummaryLine(Summary summary);

// The lines of a base that went through kExchange, its documents after filtering as
// given, up to its delivery line.
std::vector<std::string> SuccessLines(std::string_view name, int documentsAfter);

// The added line after a delivery: the archive's path and its size as it is now.
std::string Delivered(const std::string& target);

// The lines of a base of kExchange delivered to target.
std::vector<std::string> DeliveredLines(std::string_view name, int documentsAfter,
                                        const std::string& target);

std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts);

// The run's own lines around the bases' lines; the configuration warnings, if any,
// right after the base list's loading line.
std::vector<std::string> Framed(std::vector<std::string> bases, Summary summary,
                                std::vector<std::string> warnings = {});

}  // namespace testing_support::exchange
