// The prefix that names a directory without its final separator.
#include "run/prefix_hint.h"

#include "log/messages.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/path_state.h"

// Tests the prefix text before asking the disk; the empty check must precede back(). For a
// directory "conf", the hint shows the prefix as given and again with its separator.
std::string PrefixWithoutSeparatorHint(const std::string& prefix, std::string_view fileName) {
  if (prefix.empty() || IsPathSeparator(prefix.back()) || !InspectPath(prefix).isDirectory ||
      !PathExists(JoinPath(prefix, fileName)))
    return {};
  return std::string(msg::kReasonPrefixIsDirectory) + prefix +
         std::string(msg::kReasonPrefixNeedsSeparator) + prefix + kPathSeparator + ")";
}
