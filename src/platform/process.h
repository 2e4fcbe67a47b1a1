// Starting another program. No command interpreter ever sees the arguments: each one
// reaches the program as it stands, whatever blanks or special characters it holds.
#pragma once

#include <string>
#include <vector>

// Runs argv[0] with the arguments argv, with standard input, output and error on the
// null device, and waits for it. Returns its exit status, or -1 when it could not be
// started or did not end normally.
int RunProgram(const std::vector<std::string>& argv);

// The directory that holds the running executable, without a final separator.
std::string ExecutableDirectory();

// The archiver program the pipeline starts: on POSIX exarc in the installed layout's
// private directory for it, else beside the running executable; on Windows winrar,
// found as the command interpreter's start command finds it (its App Paths
// registration, then the search path).
std::string ArchiverPath();
