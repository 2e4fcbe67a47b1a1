// The run log and its time stamps.
#include "log/run_log.h"

#include <charconv>

#include "log/messages.h"
#include "platform/console.h"
#include "platform/disk_names.h"
#include "platform/system_error.h"
#include "platform/text_file.h"

namespace {

// Created closed before the entry point runs; lines written while it is closed are
// dropped.
TextFile RunLog;
// The most recent time stamp, rebuilt before every line.
std::string timestampText;
// Where the log is, and whether a line has been lost since it was opened.
std::string logPath;
bool logFailed = false;
// Whether a warning line has been written: the run then ends in doubt.
bool logWarned = false;

constexpr std::string_view kReasonIndent = "     ";

// Says once on standard error that the log cannot be written, and why.
void NoteLogFailure(SystemError error) {
  if (logFailed)
    return;
  logFailed = true;
  std::string line(msg::kLogUnwritable);
  line += ShownPath(logPath);
  line += "): ";
  line += SystemErrorText(error);
  line += '\n';
  WriteConsoleText(ConsoleStream::kError, line);
}

void AppendNumber(std::string& text, long long value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

}  // namespace

bool OpenRunLog(const std::string& path) {
  logPath = path;
  logFailed = false;
  logWarned = false;
  if (OpenTextFile(RunLog, path, TextOpenMode::kAppend))
    return true;
  NoteLogFailure(LastSystemError());
  return false;
}

void CloseRunLog() {
  CloseTextFile(RunLog);
}

namespace {

// Writes one assembled message as a line: assembled first, so that the flush hands the
// whole line to the file at once and a second run appending to the same log does not
// cut into it.
void WriteStampedMessage(std::string_view timestamp, std::string_view message) {
  if (!IsOpen(RunLog))
    return;
  std::string line(timestamp);
  line += message;
  line += '\n';
  if (!WriteText(RunLog, line) || !FlushTextFile(RunLog)) {
    NoteLogFailure(RunLog.error);
    // Later lines are tried again: the disk may have room by then.
    RunLog.failed = false;
  }
}

void WriteMessage(std::string_view message) {
  MakeTimestamp(timestampText);
  WriteStampedMessage(timestampText, message);
}

// The reason line's text: its indent, and a blank for each control character.
std::string ReasonMessage(std::initializer_list<std::string_view> pieces) {
  std::string message(kReasonIndent);
  for (std::string_view piece : pieces) {
    for (char c : piece)
      message += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  }
  return message;
}

}  // namespace

void WriteLogLine(std::initializer_list<std::string_view> pieces) {
  std::string message;
  for (std::string_view piece : pieces)
    message += piece;
  WriteMessage(message);
}

void WriteReasonLine(std::initializer_list<std::string_view> pieces) {
  WriteMessage(ReasonMessage(pieces));
}

void WriteReasonLine(std::string_view text) {
  WriteReasonLine({text});
}

void WriteWarningLine(std::initializer_list<std::string_view> pieces) {
  logWarned = true;
  WriteReasonLine(pieces);
}

void WriteWarningLine(std::string_view text) {
  WriteWarningLine({text});
}

LogEvent MakeLogEvent(LogEvent::Kind kind, std::string_view text) {
  LogEvent event{kind, {}, std::string(text)};
  MakeTimestamp(event.timestamp);
  return event;
}

void WriteLogEvent(const LogEvent& event) {
  switch (event.kind) {
    case LogEvent::Kind::kLine:
      WriteStampedMessage(event.timestamp, event.text);
      return;
    case LogEvent::Kind::kWarning:
      logWarned = true;
      [[fallthrough]];
    case LogEvent::Kind::kReason:
      WriteStampedMessage(event.timestamp, ReasonMessage({event.text}));
      return;
  }
}

bool RunLogWarned() {
  return logWarned;
}

bool RunLogFailed() {
  return logFailed;
}

LockResult LockRunLog() {
  return TryLockFile(RunLog.handle);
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
