// Numbers as the archive formats store them: the low byte first.
#pragma once

#include <cstdint>

namespace exarc {

// The `bytes`-byte number at `at`.
inline uint64_t LittleEndian(const unsigned char* at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | at[i];
  return value;
}

// Stores `value` in the `bytes` bytes at `at`.
inline void PutLittleEndian(unsigned char* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace exarc
