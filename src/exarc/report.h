// Failure messages on standard error: besides its exit status, the only report the
// archiver gives.
#pragma once

#include <string_view>

struct archive;

namespace exarc {

// "exarc: SUBJECT: PROBLEM" on one line: one line for each failure.
void ReportFailure(std::string_view subject, std::string_view problem);

// ReportFailure with the text of the current errno.
void ReportSystemFailure(std::string_view subject);

// ReportFailure with libarchive's last error on `a`, which may be missing.
void ReportArchiveFailure(std::string_view subject, archive* a);

}  // namespace exarc
