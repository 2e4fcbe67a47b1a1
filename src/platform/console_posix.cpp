// Console text on POSIX: Windows-1251 turned into UTF-8, the terminals' encoding.
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/cp1251.h"

void WriteConsoleText(ConsoleStream stream, std::string_view cp1251Text) {
  std::FILE* file = stream == ConsoleStream::kOutput ? stdout : stderr;
  const std::string text = Utf8FromCp1251(cp1251Text);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}
