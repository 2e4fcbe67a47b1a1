// Console text on Windows: a console gets the text as UTF-16 (so its own code page does
// not matter); a redirected stream gets the Windows-1251 bytes with CR LF line ends.
#include <windows.h>

#include <string>

#include "platform/console.h"

void WriteConsoleText(ConsoleStream stream, std::string_view cp1251Text) {
  HANDLE handle =
      GetStdHandle(stream == ConsoleStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || cp1251Text.empty())
    return;
  const int size = static_cast<int>(cp1251Text.size());
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    std::wstring wide(cp1251Text.size(), L'\0');
    int length = MultiByteToWideChar(1251, 0, cp1251Text.data(), size, wide.data(), size);
    DWORD written = 0;
    if (length > 0)
      WriteConsoleW(handle, wide.data(), static_cast<DWORD>(length), &written, nullptr);
    return;
  }
  std::string bytes;
  for (char c : cp1251Text) {
    if (c == '\n')
      bytes += '\r';
    bytes += c;
  }
  DWORD written = 0;
  WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
