// Text for the person at the console: the usage text, refusals, and the one line that
// says the log cannot be written. The system's texts are Windows-1251; the console gets
// them in its own characters.
#pragma once

#include <string_view>

enum class ConsoleStream { kOutput, kError };

// Writes Windows-1251 text to standard output or error and flushes it: as UTF-8 on
// POSIX; on Windows in the console's characters when the stream is a console, else as
// the bytes it is. Failures are not reported (there is nobody to report them to).
void WriteConsoleText(ConsoleStream stream, std::string_view cp1251Text);
