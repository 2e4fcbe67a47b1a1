// Failure messages on standard error: besides its exit status, the only report the
// archiver gives.
#include "exarc/report.h"

#include <archive.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace exarc {

void ReportFailure(std::string_view subject, std::string_view problem) {
  std::fprintf(stderr, "exarc: %.*s: %.*s\n", static_cast<int>(subject.size()), subject.data(),
               static_cast<int>(problem.size()), problem.data());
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
