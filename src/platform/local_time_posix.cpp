// The local wall-clock time from the C library.
#include <time.h>

#include "platform/local_time.h"

LocalTime ReadLocalTime() {
  time_t now = time(nullptr);
  struct tm parts {};
  if (localtime_r(&now, &parts) == nullptr)
    return {};
  LocalTime result;
  result.year = static_cast<std::uint16_t>(parts.tm_year + 1900);
  result.month = static_cast<std::uint16_t>(parts.tm_mon + 1);
  result.day = static_cast<std::uint16_t>(parts.tm_mday);
  result.hour = static_cast<std::uint16_t>(parts.tm_hour);
  result.minute = static_cast<std::uint16_t>(parts.tm_min);
  // A leap second shows as 60, as the C library gives it.
  result.second = static_cast<std::uint16_t>(parts.tm_sec);
  return result;
}
