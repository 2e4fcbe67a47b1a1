// Test helper started by the process tests: echo_args OUTPUT STATUS [ARGS...] writes
// whether its standard streams are the null device, then each ARG, every record ended
// by a NUL byte, to OUTPUT, and exits with STATUS ("kill": ends by SIGKILL instead).
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool StandardStreamsAreNull() {
  struct stat null;
  if (stat("/dev/null", &null) != 0)
    return false;
  for (int fd = 0; fd < 3; ++fd) {
    struct stat stream;
    if (fstat(fd, &stream) != 0 || stream.st_rdev != null.st_rdev || !S_ISCHR(stream.st_mode))
      return false;
  }
  return true;
}

void WriteRecord(std::FILE* out, const char* text) {
  std::fwrite(text, 1, std::strlen(text) + 1, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return 100;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr)
    return 101;
  WriteRecord(out, StandardStreamsAreNull() ? "null" : "not null");
  for (int i = 3; i < argc; ++i)
    WriteRecord(out, argv[i]);
  std::fclose(out);
  // Output that must not reach anyone.
  std::puts("echo_args stdout");
  std::fputs("echo_args stderr\n", stderr);
  if (std::strcmp(argv[2], "kill") == 0)
    raise(SIGKILL);
  return std::atoi(argv[2]);
}
