// The names the configuration gives (Windows-1251 bytes) and the names on disk. On
// POSIX the file system's names are UTF-8 by convention (the locale, Samba's default
// character set, what scp and rsync deliver), but older deployments keep the raw
// Windows-1251 bytes; each configured path is looked up in both forms, once, where the
// run starts using it, and the form found is used for every call after that. On
// Windows the ANSI calls take Windows-1251 names as they are, and nothing changes.
#pragma once

#include <string>
#include <string_view>

// Which form the names outside ASCII of a path took on disk.
enum class NameForm {
  kPlain,        // nothing to choose: every name is ASCII (always so on Windows)
  kUtf8,         // UTF-8: found so, or to be made so (nothing of that name there yet)
  kWindows1251,  // the configured bytes themselves, found so
  kMixed,        // some names in each form
};

struct DiskPath {
  std::string path;  // what the file-system calls take
  NameForm form = NameForm::kPlain;
};

// The on-disk form of a configured path, name by name from its start: a name with a
// byte outside ASCII is taken in UTF-8 where that exists, else as its raw bytes where
// those exist, else in UTF-8 (a name to be made, or one that is not there at all, and
// every name below it). Separators, ASCII names, "." and ".." stay as they are.
DiskPath FindOnDisk(std::string_view configuredPath);

// The same for a configured name (which may hold separators) under a directory that is
// already in its on-disk form: the directory, a separator, and the name's own form.
DiskPath FindOnDiskUnder(std::string_view diskDirectory, std::string_view configuredName);

// A path of the file system as the log and the reports show it, in Windows-1251: on
// POSIX every name that is UTF-8 with a character outside ASCII is converted (a
// character without a Windows-1251 form becomes '?'), and any other name is taken as
// the Windows-1251 bytes it already is. A raw name keeps its bytes unless they also
// read as UTF-8, which Windows-1251 Russian text practically never does (a letter
// would have to be followed by "Ё", "«", "№" or the like throughout).
std::string ShownPath(std::string_view diskPath);
