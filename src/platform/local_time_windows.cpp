// The local wall-clock time from the system clock, as GetLocalTime gives it.
#include <windows.h>

#include "platform/local_time.h"

LocalTime ReadLocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  LocalTime result;
  result.year = now.wYear;
  result.month = now.wMonth;
  result.day = now.wDay;
  result.hour = now.wHour;
  result.minute = now.wMinute;
  result.second = now.wSecond;
  return result;
}
