// The run log: the program's only report. Each line is the time stamp, the message
// pieces with nothing between them, a line end (CR LF on disk) and a flush, so the file
// is complete up to the last event even if the process ends abruptly. When the log is
// not open, lines are dropped; the first line that could not be written (the log did
// not open, or a write or flush failed) is reported once on standard error, with the
// log path and the system's reason.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/local_time.h"
#include "platform/lock.h"

// Opens the log at the path for appending (created when missing). False when the open
// failed; the run goes on and its lines are lost.
bool OpenRunLog(const std::string& path);
void CloseRunLog();

void WriteLogLine(std::initializer_list<std::string_view> pieces);

// The added line that says why the failure reported just before happened: the time
// stamp, five blanks, then the pieces. A line break or other control character in them
// becomes a blank, so that the reason stays one line.
void WriteReasonLine(std::initializer_list<std::string_view> pieces);
void WriteReasonLine(std::string_view text);

// A warning line of the run (a configuration warning, a data-file warning): written as
// a reason line is, and counted, so that a run that otherwise succeeded ends in doubt
// (exit status 3) rather than in success. The pieces hold the whole text, the
// catalogue's "Предупреждение: " first. Counted even when the log cannot take it.
void WriteWarningLine(std::initializer_list<std::string_view> pieces);
void WriteWarningLine(std::string_view text);

// A line made now and written later, in its place: the run's lines of a base processed
// beside others wait until every earlier base's lines are written. Its time stamp is
// the one of its event, taken when it is made.
struct LogEvent {
  enum class Kind { kLine, kReason, kWarning };
  Kind kind = Kind::kLine;
  std::string timestamp;
  std::string text;  // without the reason lines' indent
};

// The event of a line whose text is complete, stamped with the current local time.
LogEvent MakeLogEvent(LogEvent::Kind kind, std::string_view text);

// Writes the event's line as WriteLogLine, WriteReasonLine or WriteWarningLine would
// have written it at the event's time.
void WriteLogEvent(const LogEvent& event);

// True once a warning line has been written since the log was opened.
bool RunLogWarned();

// True once a line could not be written since the log was opened (or failed to open).
bool RunLogFailed();

// Takes the exclusive lock of one run on the open log file (kFailed when it is not
// open).
LockResult LockRunLog();

// "year:month:day:hour:minute:second: " in plain decimal digits, no leading zeros and
// no digit grouping, e.g. "2009:3:7:9:5:2: ".
std::string FormatTimestamp(const LocalTime& time);

// Overwrites text with the time stamp of the current local time.
void MakeTimestamp(std::string& text);

// Plain decimal digits, whatever the process locale.
std::string IntToText(long long value);
