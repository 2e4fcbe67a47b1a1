// Reports for a person at a terminal: Windows-1251 text written so that it reads
// there. POSIX terminals get UTF-8; on Windows a console gets its own characters
// (UTF-16 through the console call), and a redirected stream the Windows-1251 bytes.
#pragma once

#include <string_view>

enum class ConsoleStream { kOutput, kError };

// Writes the text; a control character other than a line feed or a tab is shown as
// '?', so that no byte of a configured name can drive the terminal. False when the
// write failed.
bool WriteConsoleText(ConsoleStream stream, std::string_view cp1251Text);
