// The run log and its time stamps.
#include "log/run_log.h"

#include <charconv>

#include "platform/text_file.h"

namespace {

// Created closed before the entry point runs; lines written while it is closed are
// dropped.
TextFile RunLog;
// The most recent time stamp, rebuilt before every line.
std::string timestampText;

void AppendNumber(std::string& text, long long value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

}  // namespace

bool OpenRunLog(const std::string& path) {
  return OpenTextFile(RunLog, path, TextOpenMode::kAppend);
}

void CloseRunLog() {
  CloseTextFile(RunLog);
}

void WriteLogLine(std::initializer_list<std::string_view> pieces) {
  if (!IsOpen(RunLog))
    return;
  MakeTimestamp(timestampText);
  // Assembled first, so that the flush hands the whole line to the file at once and a
  // second run appending to the same log does not cut into it.
  std::string line = timestampText;
  for (std::string_view piece : pieces)
    line += piece;
  line += '\n';
  WriteText(RunLog, line);
  FlushTextFile(RunLog);
}

std::string FormatTimestamp(const LocalTime& time) {
  std::string text;
  const std::uint16_t fields[] = {time.year, time.month,  time.day,
                                  time.hour, time.minute, time.second};
  for (std::uint16_t field : fields) {
    AppendNumber(text, field);
    text += ':';
  }
  text += ' ';
  return text;
}

void MakeTimestamp(std::string& text) {
  text = FormatTimestamp(ReadLocalTime());
}

std::string IntToText(long long value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}
