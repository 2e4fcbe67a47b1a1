// Names on Windows: the ANSI calls take the configured Windows-1251 bytes as names.
#include "platform/disk_names.h"

#include "platform/path.h"

DiskPath FindOnDisk(std::string_view configuredPath) {
  return {std::string(configuredPath), NameForm::kPlain};
}

DiskPath FindOnDiskUnder(std::string_view diskDirectory, std::string_view configuredName) {
  return {JoinPath(diskDirectory, configuredName), NameForm::kPlain};
}

std::string ShownPath(std::string_view diskPath) {
  return std::string(diskPath);
}
