// What every benchmark program shares: the median of several runs, a timer, the
// random numbers of the generated inputs, and Russian words as Windows-1251 bytes.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp1251.h"

namespace bench {

// The median of the runs' figures: the machine is shared, so single runs are noise.
inline double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds from start to now.
inline double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// splitmix64: the same numbers on every platform, so a seed names one input.
struct Random {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(Below(from.size()))];
  }
};

// Russian text written in the source as UTF-8, as the Windows-1251 bytes of the data;
// a character without a Windows-1251 form becomes "?".
inline std::string Cp1251(std::string_view utf8) {
  return Cp1251FromUtf8(utf8).value_or(std::string(utf8));
}

}  // namespace bench
