// The reason lines' texts that name a path.
#include "log/reason.h"

#include "platform/disk_names.h"

std::string PathReason(std::string_view text, std::string_view path) {
  std::string reason(text);
  reason += ShownPath(path);
  reason += ')';
  return reason;
}

std::string PathReason(std::string_view text, std::string_view path, SystemError error) {
  std::string reason = PathReason(text, path);
  reason += ": ";
  reason += SystemErrorText(error);
  return reason;
}
