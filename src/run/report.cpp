// The reports' lines and their printing.
#include "run/report.h"

#include "platform/console_text.h"

void Report::Add(std::initializer_list<std::string_view> pieces) {
  std::string line;
  for (std::string_view piece : pieces)
    line += piece;
  lines.push_back(std::move(line));
}

void PrintReport(const Report& report) {
  std::string text;
  for (const std::string& line : report.lines) {
    text += line;
    text += '\n';
  }
  WriteConsoleText(ConsoleStream::kOutput, text);
}
