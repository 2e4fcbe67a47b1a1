// exgen [--short] SIZE_MB OUT [SEED]: writes a generated exchange data file of about
// SIZE_MB megabytes; --short gives the short-record shape (about 80 bytes a line).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange_gen.h"

int main(int argc, char** argv) {
  ExchangeShape shape = ExchangeShape::kLongRecords;
  if (argc > 1 && std::strcmp(argv[1], "--short") == 0) {
    shape = ExchangeShape::kShortRecords;
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: exgen [--short] SIZE_MB OUT [SEED]\n");
    return 2;
  }
  const double megabytes = std::atof(argv[1]);
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  if (megabytes <= 0) {
    std::fprintf(stderr, "exgen: SIZE_MB must be positive\n");
    return 2;
  }
  if (!WriteExchangeFile(argv[2], static_cast<std::size_t>(megabytes * (1 << 20)), seed, shape)) {
    std::fprintf(stderr, "exgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
