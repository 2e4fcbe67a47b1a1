// Which archiver the pipeline starts: found once where a run starts and carried in its
// settings.
#pragma once

#include <string>

// On POSIX exarc in the installed layout's private directory for it, else beside the
// running executable; on Windows WinRAR, found as the command interpreter's start
// command finds it (its App Paths registration, then the search path), else its bare
// name, left to the system's own search when it is started.
std::string FindArchiver();
