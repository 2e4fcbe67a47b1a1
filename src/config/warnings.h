// Warnings about the two configuration files: lines that are malformed or that do
// something other than what their writer most likely meant. The checks only look: the
// rules and the base list still do exactly what their lines say, and a warning is the
// one difference it makes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ConfigFileId { kRuleFile, kBaseList };

enum class WarningId {
  // Either file.
  kByteOrderMark,     // a UTF-8 byte-order mark at the start: it joins the first line
  kUtf8Text,          // valid UTF-8 with non-ASCII characters, not Windows-1251
  kUtf16Text,         // a UTF-16 byte-order mark or zero bytes: the lines are not read
  kControlCharacter,  // a control character other than a tab (a CR left by a line end
                      // converted twice) in a line: what it stands in never matches
  // Rule file lines.
  kRuleTooFewFields,          // fewer than 4 fields
  kRuleTooFewFieldsForTest,   // an op other than 1 with fewer than 6 fields
  kRuleKindOutOfRange,        // kind not 1 to 3: the rule is never selected
  kRuleKindNotNumber,         // kind in range, but more than a number is written
  kRuleOpOutOfRange,          // op not 1 to 6 (a letter reads as 0): no effect
  kRuleOpNotNumber,           // op in range, but more than a number is written
  kRuleFieldNumberBelowOne,   // the field tested is always empty
  kRuleFieldNumberNotNumber,  // field number >= 1, but more than a number is written
  kRuleBaseNameBlanks,        // blanks at either end of the base name
  kRuleObjectTypeBlanks,      // ... of the object type
  kRuleValueBlanks,           // ... of the value
  // Base list lines.
  kFlagNotZeroOrOneEnabled,   // neither 0 nor 1, but begins with 1: processed
  kFlagNotZeroOrOneDisabled,  // neither 0 nor 1: not processed
  kEntryEmptyName,
  kEntryEmptyArchive,
  kEntryNameBlanks,
  kEntryArchiveBlanks,
  kEntryDuplicateName,     // another enabled entry has this name (other: its line)
  kEntryDuplicateArchive,  // another enabled entry has this archive (other: its line)
  // Both files together.
  kRuleForUnknownBase,       // no entry of the base list has this name
  kRuleForLookAlikeBase,     // ... but one differs only by look-alike Latin letters,
                             // letter case or blanks (other: its line)
  kEnabledBaseWithoutRules,  // an enabled base that no rule of kind 1 to 3 names
};

struct ConfigWarning {
  ConfigFileId file = ConfigFileId::kRuleFile;
  int line = 0;  // counted from 1
  WarningId id = WarningId::kByteOrderMark;
  // The text the warning is about, as the file holds it (shortened when long); empty
  // when the message says it all.
  std::string detail;
  // The line the warning refers to as well (a duplicate's first line, a look-alike
  // base), or 0.
  ConfigFileId otherFile = ConfigFileId::kRuleFile;
  int otherLine = 0;

  bool operator==(const ConfigWarning&) const = default;
};

// Whether the warning makes a run that delivered every base end in doubt (exit status
// 3). Two may well be meant and do not: an enabled base without rules (it receives
// everything), and rules for a base the list does not name when no listed name looks
// like it (rules kept for a base taken out of the exchange).
bool CountsAsDoubt(WarningId id);

// The warnings of both files, given their whole contents as read: first the rule
// file's by line, then the base list's by line, then those that need both files. The
// lines are cut as the run reads them (CR LF and a lone LF end a line, a byte 0x1A
// ends the input). Blank lines (empty, or only blanks and tabs) are never warned
// about: such a rule line never selects anything, and such a base list line is never
// processed.
std::vector<ConfigWarning> CheckConfiguration(std::string_view ruleText,
                                              std::string_view baseListText);
