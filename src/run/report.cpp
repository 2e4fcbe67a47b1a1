// The reports' lines and their printing.
#include "run/report.h"

#include "platform/console.h"

void Report::Add(std::initializer_list<std::string_view> pieces) {
  std::string line;
  for (std::string_view piece : pieces)
    line += piece;
  lines.push_back(std::move(line));
}

void PrintReport(const Report& report) {
  std::string text;
  for (const std::string& line : report.lines) {
    // A control character in a configured name is shown, not obeyed by the terminal.
    for (char c : line)
      text += static_cast<unsigned char>(c) < 0x20 && c != '\t' ? '?' : c;
    text += '\n';
  }
  WriteConsoleText(ConsoleStream::kOutput, text);
}
