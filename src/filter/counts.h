// What a filter reports: the number of objects before and after, counted as the log
// counts them.
#pragma once

struct FilterCounts {
  long long before = 0;
  long long after = 0;

  bool operator==(const FilterCounts&) const = default;
};
