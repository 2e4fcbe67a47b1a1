// The local wall-clock time, as the time stamps of the log show it.
#pragma once

#include <cstdint>

struct LocalTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
};

LocalTime ReadLocalTime();
