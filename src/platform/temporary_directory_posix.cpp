// The private temporary directory on POSIX: mkdtemp, which makes it with mode 0700
// under a name nobody could have taken before.
#include <stdlib.h>

#include <cstdlib>
#include <vector>

#include "platform/temporary_directory.h"

bool CreatePrivateTemporaryDirectory(std::string_view stem, std::string& path) {
  const char* configured = std::getenv("TMPDIR");
  std::string root = configured != nullptr && configured[0] != '\0' ? configured : "/tmp";
  while (root.size() > 1 && root.back() == '/')
    root.pop_back();
  std::string pattern = root + "/" + std::string(stem) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr)
    return false;
  path = name.data();
  return true;
}
