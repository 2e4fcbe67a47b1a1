// Reports on POSIX: UTF-8 on standard output or error.
#include <cstdio>
#include <string>

#include "platform/console_text.h"
#include "platform/cp1251.h"

// Control bytes are replaced while each character is still one byte, before the conversion to
// UTF-8.
bool WriteConsoleText(ConsoleStream stream, std::string_view cp1251Text) {
  std::string shown(cp1251Text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
      c = '?';
  }
  std::string utf8 = Cp1251ToUtf8(shown);
  std::FILE* out = stream == ConsoleStream::kOutput ? stdout : stderr;
  // Output is buffered, so a failed write may show only at the flush; both results count.
  return std::fwrite(utf8.data(), 1, utf8.size(), out) == utf8.size() && std::fflush(out) == 0;
}
