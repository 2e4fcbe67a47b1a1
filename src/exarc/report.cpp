// Failure messages on standard error: besides its exit status, the only report the
// archiver gives.
#include "exarc/report.h"

#include <archive.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace exarc {

namespace {

// A line break inside a name or a message would split the report: the filter takes the
// first line of what the archiver writes as the reason for a failure.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r')
      c = ' ';
  }
  return line;
}

}  // namespace

void ReportFailure(std::string_view subject, std::string_view problem) {
  std::string line = "exarc: " + OneLine(subject) + ": " + OneLine(problem) + "\n";
  std::fputs(line.c_str(), stderr);
}

void ReportSystemFailure(std::string_view subject) {
  ReportFailure(subject, std::strerror(errno));
}

void ReportArchiveFailure(std::string_view subject, archive* a) {
  // libarchive leaves the text out for some faults and ends others with a line feed.
  const char* text = archive_error_string(a);
  std::string_view problem = text != nullptr ? text : "damaged or unsupported archive";
  while (!problem.empty() && (problem.back() == '\n' || problem.back() == '\r'))
    problem.remove_suffix(1);
  ReportFailure(subject, problem.empty() ? "damaged or unsupported archive" : problem);
}

}  // namespace exarc
