// The configuration warnings as text, from the message catalogue.
#include "run/warning_lines.h"

#include <string_view>

#include "log/messages.h"
#include "log/run_log.h"
#include "run/configuration_files.h"

namespace {

// Turns configuration warnings into single lines of text and sends them to the run log.
// WarningText puts a line together from left to right, taking the file's name and the message from
// two lookups private to this code. LogWarnings passes each warning through WarningText, in the
// order given, and then picks one of two log writers for it. Nothing is remembered between calls,
// so the same warning gives the same text.
std::string_view FileName(ConfigFileId file) {
  return file == ConfigFileId::kRuleFile ? kRuleFileName : kBaseListName;
}

// Pure lookup from id to catalogue text. There is no default case, so an id without a case of its
// own leaves the switch and gets the empty text at the end.
std::string_view MessageOf(WarningId id) {
  switch (id) {
    case WarningId::kByteOrderMark:
      return msg::kWarnByteOrderMark;
    case WarningId::kUtf8Text:
      return msg::kWarnUtf8Text;
    case WarningId::kUtf16Text:
      return msg::kWarnUtf16Text;
    case WarningId::kControlCharacter:
      return msg::kWarnControlCharacter;
    case WarningId::kRuleTooFewFields:
      return msg::kWarnRuleTooFewFields;
    case WarningId::kRuleTooFewFieldsForTest:
      return msg::kWarnRuleTooFewFieldsForTest;
    case WarningId::kRuleKindOutOfRange:
      return msg::kWarnRuleKindOutOfRange;
    case WarningId::kRuleKindNotNumber:
      return msg::kWarnRuleKindNotNumber;
    case WarningId::kRuleOpOutOfRange:
      return msg::kWarnRuleOpOutOfRange;
    case WarningId::kRuleOpNotNumber:
      return msg::kWarnRuleOpNotNumber;
    case WarningId::kRuleFieldNumberBelowOne:
      return msg::kWarnRuleFieldNumberBelowOne;
    case WarningId::kRuleFieldNumberNotNumber:
      return msg::kWarnRuleFieldNumberNotNumber;
    // Both ids give the same text, so the message alone does not tell which of the two was raised.
    case WarningId::kRuleBaseNameBlanks:
    case WarningId::kEntryNameBlanks:
      return msg::kWarnBaseNameBlanks;
    case WarningId::kRuleObjectTypeBlanks:
      return msg::kWarnObjectTypeBlanks;
    case WarningId::kRuleValueBlanks:
      return msg::kWarnValueBlanks;
    case WarningId::kFlagNotZeroOrOneEnabled:
      return msg::kWarnFlagEnabled;
    case WarningId::kFlagNotZeroOrOneDisabled:
      return msg::kWarnFlagDisabled;
    case WarningId::kEntryEmptyName:
      return msg::kWarnEmptyName;
    case WarningId::kEntryEmptyArchive:
      return msg::kWarnEmptyArchive;
    case WarningId::kEntryArchiveBlanks:
      return msg::kWarnArchiveBlanks;
    case WarningId::kEntryDuplicateName:
      return msg::kWarnDuplicateName;
    case WarningId::kEntryDuplicateArchive:
      return msg::kWarnDuplicateArchive;
    case WarningId::kRuleForUnknownBase:
      return msg::kWarnRuleForUnknownBase;
    case WarningId::kRuleForLookAlikeBase:
      return msg::kWarnRuleForLookAlikeBase;
    case WarningId::kEnabledBaseWithoutRules:
      return msg::kWarnBaseWithoutRules;
  }
  return {};
}

}  // namespace

std::string WarningText(const ConfigWarning& warning) {
  std::string text(msg::kWarningPrefix);
  text += FileName(warning.file);
  text += msg::kWarningLine;
  text += IntToText(warning.line);
  text += ": ";
  text += MessageOf(warning.id);
  // Without a detail the parentheses go too, so no empty pair is left in the line.
  if (!warning.detail.empty()) {
    text += " (";
    text += warning.detail;
    text += ")";
  }
  // An otherLine of zero or less means there is no second place, and otherFile is then not looked
  // at.
  if (warning.otherLine > 0) {
    // The file is named again only when the second place lies in the other file.
    if (warning.otherFile == warning.file) {
      text += msg::kWarningSeeLine;
    } else {
      text += msg::kWarningSee;
      text += FileName(warning.otherFile);
      text += msg::kWarningLine;
    }
    text += IntToText(warning.otherLine);
  }
  return text;
}

void LogWarnings(const std::vector<ConfigWarning>& warnings) {
  for (const ConfigWarning& warning : warnings) {
    // Both branches write the same text; the id decides only which writer takes it, and with that
    // whether the line is counted.
    if (CountsAsDoubt(warning.id))
      WriteWarningLine(WarningText(warning));
    else
      WriteReasonLine(WarningText(warning));
  }
}
