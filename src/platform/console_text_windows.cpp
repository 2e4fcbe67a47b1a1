// Reports on Windows: a console shows the text in its own characters through
// WriteConsoleW, whatever its code page; a redirected stream (a file, a pipe) gets
// the Windows-1251 bytes, as the log holds them.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/console_text.h"
#include "platform/cp1251.h"

bool WriteConsoleText(ConsoleStream stream, std::string_view cp1251Text) {
  std::string shown(cp1251Text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
      c = '?';
  }
  std::FILE* out = stream == ConsoleStream::kOutput ? stdout : stderr;
  std::fflush(out);
  HANDLE handle =
      GetStdHandle(stream == ConsoleStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    // A console ends its lines in CR LF.
    std::u16string text;
    for (char16_t c : Cp1251ToUtf16(shown)) {
      if (c == u'\n')
        text += u'\r';
      text += c;
    }
    const wchar_t* data = reinterpret_cast<const wchar_t*>(text.data());
    DWORD left = static_cast<DWORD>(text.size());
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(handle, data, left, &written, nullptr) || written == 0)
        return false;
      data += written;
      left -= written;
    }
    return true;
  }
  // Redirected: the bytes as they are, lines in CR LF like every text file of the
  // system, written past the C runtime's own text mode.
  std::string bytes;
  for (char c : shown) {
    if (c == '\n')
      bytes += '\r';
    bytes += c;
  }
  const char* data = bytes.data();
  DWORD left = static_cast<DWORD>(bytes.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, data, left, &written, nullptr) || written == 0)
      return false;
    data += written;
    left -= written;
  }
  return true;
}
