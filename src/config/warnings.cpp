// The configuration checks: each file's encoding, each line on its own, and then the
// rule file against the base list. Hand-written files are small, but nothing here is
// quadratic in them: names are looked up in hash tables.
#include "config/warnings.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "config/base_list.h"
#include "config/field.h"
#include "config/numbered_lines.h"
#include "config/rules.h"
#include "config/text_encoding.h"
#include "platform/text_file.h"

namespace {

constexpr char kEndOfInputByte = 0x1A;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::size_t kDetailLimit = 80;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool HasOuterBlanks(std::string_view text) {
  return !text.empty() && (IsBlank(text.front()) || IsBlank(text.back()));
}

// A line that is empty or holds only blanks and tabs: no rule and no base.
bool IsBlankLine(std::string_view line) {
  for (char c : line) {
    if (!IsBlank(c))
      return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// A numeric field that holds one number and nothing else, blanks around it allowed:
// what the reader makes of anything more (its leading digits) is rarely what was meant.
bool IsPlainNumber(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    text.remove_prefix(1);
  if (text.empty())
    return false;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

std::string Detail(std::string_view text) {
  if (text.size() <= kDetailLimit)
    return std::string(text);
  return std::string(text.substr(0, kDetailLimit)) + "...";
}

// A control character that no hand-written field means: anything below a blank but
// the tab (which the blank checks already see at a field's ends), and DEL.
bool IsControl(char c) {
  return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
}

// The line as the warning shows it: each control character as its code in angle
// brackets, "<0D>" for a CR, so that the log line stays one line and shows it.
std::string ShownWithControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : text.substr(0, std::min(text.size(), kDetailLimit))) {
    if (!IsControl(c)) {
      shown += c;
      continue;
    }
    auto byte = static_cast<unsigned char>(c);
    shown += '<';
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xF];
    shown += '>';
  }
  if (text.size() > kDetailLimit)
    shown += "...";
  return shown;
}

// The warning of a line that holds a control character anywhere; none for one without.
void CheckControls(ConfigFileId file, const NumberedLine& line,
                   std::vector<ConfigWarning>& warnings) {
  if (std::any_of(line.text.begin(), line.text.end(), IsControl))
    warnings.push_back(
        {file, line.number, WarningId::kControlCharacter, ShownWithControls(line.text)});
}

bool IsNonAscii(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

// The line, counted from 1, that holds the byte at position at of the text.
int LineOf(std::string_view text, std::size_t at) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// The encoding checks of one file. False when the file looks like UTF-16: its lines
// are then not worth checking one by one.
bool CheckEncoding(ConfigFileId file, std::string_view rawText,
                   std::vector<ConfigWarning>& warnings) {
  const TextEncoding encoding = DetectTextEncoding(rawText);
  if (encoding == TextEncoding::kUtf16) {
    warnings.push_back({file, 1, WarningId::kUtf16Text, {}});
    return false;
  }
  std::string_view text = rawText.substr(0, rawText.find(kEndOfInputByte));
  std::size_t markSize = 0;
  if (text.starts_with(kUtf8Mark)) {
    warnings.push_back({file, 1, WarningId::kByteOrderMark, {}});
    markSize = kUtf8Mark.size();
  }
  if (encoding == TextEncoding::kUtf8) {
    // Named at the first line that holds such a character; the mark does not count.
    std::string_view content = text.substr(markSize);
    auto first = std::find_if(content.begin(), content.end(), IsNonAscii);
    warnings.push_back({file, LineOf(content, first - content.begin()), WarningId::kUtf8Text, {}});
  }
  return true;
}

// What the check of the rules against the base list needs of a rule line.
struct CheckedRule {
  int line = 0;
  int kind = 0;
  std::string_view baseName;
};

// The checks of one rule line, in the order of its fields. A line with too few fields
// for what its operation needs is checked no further, and not against the base list:
// its pieces are not what their positions say.
void CheckRuleLine(const NumberedLine& line, std::vector<ConfigWarning>& warnings,
                   std::vector<CheckedRule>& rules) {
  auto warn = [&](WarningId id, std::string_view detail = {}) {
    warnings.push_back({ConfigFileId::kRuleFile, line.number, id, Detail(detail)});
  };
  CheckControls(ConfigFileId::kRuleFile, line, warnings);
  const RuleLineFields pieces = CutRuleLine(line.text);
  if (pieces.commas < 3) {
    warn(WarningId::kRuleTooFewFields);
    return;
  }
  const int kind = ReadRuleNumber(pieces.kind);
  const int op = ReadRuleNumber(pieces.op);
  auto checked = [&] { rules.push_back({line.number, kind, pieces.baseName}); };
  if (HasOuterBlanks(pieces.baseName))
    warn(WarningId::kRuleBaseNameBlanks, pieces.baseName);
  if (kind < kRuleDocument || kind > kRuleDocumentRow)
    warn(WarningId::kRuleKindOutOfRange, pieces.kind);
  else if (!IsPlainNumber(pieces.kind))
    warn(WarningId::kRuleKindNotNumber, pieces.kind);
  if (HasOuterBlanks(pieces.objectType))
    warn(WarningId::kRuleObjectTypeBlanks, pieces.objectType);
  // An op that is no operation (a letter l for the digit 1 reads as 0) is the line's
  // real fault, whatever number of fields follows it.
  if (op < kRemoveAlways || op > kKeepIfAnyEqual) {
    warn(WarningId::kRuleOpOutOfRange, pieces.op);
    return checked();
  }
  if (!IsPlainNumber(pieces.op))
    warn(WarningId::kRuleOpNotNumber, pieces.op);
  if (op == kRemoveAlways)
    return checked();
  if (pieces.commas < 5) {
    warn(WarningId::kRuleTooFewFieldsForTest);
    return;
  }
  if (ReadRuleNumber(pieces.fieldNumber) < 1)
    warn(WarningId::kRuleFieldNumberBelowOne, pieces.fieldNumber);
  else if (!IsPlainNumber(pieces.fieldNumber))
    warn(WarningId::kRuleFieldNumberNotNumber, pieces.fieldNumber);
  if (HasOuterBlanks(pieces.value))
    warn(WarningId::kRuleValueBlanks, pieces.value);
  checked();
}

struct CheckedEntry {
  int line = 0;
  bool enabled = false;
  std::string_view name;
};

// A name as it looks: blanks around it dropped, letters folded to small ones, and the
// Latin letters that look like Russian ones written as those (small Windows-1251
// letters), so that "Cевер" with a Latin C and "север" meet "Север".
std::string LookOf(std::string_view text) {
  static constexpr struct {
    char latin;
    unsigned char cyrillic;
  } kLookAlikes[] = {
      {'a', 0xE0}, {'b', 0xE2}, {'c', 0xF1}, {'e', 0xE5}, {'h', 0xED}, {'k', 0xEA},
      {'m', 0xEC}, {'o', 0xEE}, {'p', 0xF0}, {'t', 0xF2}, {'x', 0xF5}, {'y', 0xF3},
  };
  std::string look = FoldedName(TrimBlanks(text));
  for (char& c : look) {
    for (const auto& pair : kLookAlikes) {
      if (c == pair.latin) {
        c = static_cast<char>(pair.cyrillic);
        break;
      }
    }
  }
  return look;
}

// The enabled entries met so far, by name and by archive (letter case aside, as the
// file systems the exchange comes from see it): two enabled entries with one name or
// one archive would each overwrite the other's work.
struct EnabledEntries {
  std::unordered_map<std::string_view, int> names;
  std::unordered_map<std::string, int> archives;
};

void CheckEntryLine(const NumberedLine& line, EnabledEntries& enabledSoFar,
                    std::vector<ConfigWarning>& warnings, std::vector<CheckedEntry>& entries) {
  auto warn = [&](WarningId id, std::string_view detail = {}, int otherLine = 0) {
    warnings.push_back({ConfigFileId::kBaseList, line.number, id, Detail(detail),
                        ConfigFileId::kBaseList, otherLine});
  };
  CheckControls(ConfigFileId::kBaseList, line, warnings);
  // The same reading as the base list's: the first character is the flag.
  bool enabled = line.text.front() == '1';
  std::string_view flag = ExtractField(line.text, 1);
  std::string_view name = ExtractField(line.text, 2);
  std::string_view archive = ExtractField(line.text, 3);
  if (flag != "0" && flag != "1") {
    warn(enabled ? WarningId::kFlagNotZeroOrOneEnabled : WarningId::kFlagNotZeroOrOneDisabled,
         flag);
  }
  if (name.empty())
    warn(WarningId::kEntryEmptyName);
  else if (HasOuterBlanks(name))
    warn(WarningId::kEntryNameBlanks, name);
  if (archive.empty())
    warn(WarningId::kEntryEmptyArchive);
  else if (HasOuterBlanks(archive))
    warn(WarningId::kEntryArchiveBlanks, archive);
  if (enabled && !name.empty()) {
    auto [seen, fresh] = enabledSoFar.names.emplace(name, line.number);
    if (!fresh)
      warn(WarningId::kEntryDuplicateName, name, seen->second);
  }
  if (enabled && !archive.empty()) {
    auto [seen, fresh] = enabledSoFar.archives.emplace(FoldedName(archive), line.number);
    if (!fresh)
      warn(WarningId::kEntryDuplicateArchive, archive, seen->second);
  }
  entries.push_back({line.number, enabled, name});
}

void CheckRulesAgainstBases(const std::vector<CheckedRule>& rules,
                            const std::vector<CheckedEntry>& entries,
                            std::vector<ConfigWarning>& warnings) {
  std::unordered_set<std::string_view> listed;
  std::unordered_map<std::string, int> looks;  // the first entry line of each look
  for (const CheckedEntry& entry : entries) {
    listed.insert(entry.name);
    looks.emplace(LookOf(entry.name), entry.line);
  }
  // One warning for each name that the list lacks, at its first rule line.
  std::unordered_set<std::string_view> named;
  std::unordered_set<std::string_view> reported;
  for (const CheckedRule& checked : rules) {
    const std::string_view baseName = checked.baseName;
    if (checked.kind >= kRuleDocument && checked.kind <= kRuleDocumentRow)
      named.insert(baseName);
    if (listed.contains(baseName) || !reported.insert(baseName).second)
      continue;
    auto lookAlike = looks.find(LookOf(baseName));
    if (lookAlike != looks.end()) {
      warnings.push_back({ConfigFileId::kRuleFile, checked.line, WarningId::kRuleForLookAlikeBase,
                          Detail(baseName), ConfigFileId::kBaseList, lookAlike->second});
    } else {
      warnings.push_back({ConfigFileId::kRuleFile, checked.line, WarningId::kRuleForUnknownBase,
                          Detail(baseName)});
    }
  }
  for (const CheckedEntry& entry : entries) {
    // An empty name has its own warning.
    if (entry.enabled && !entry.name.empty() && !named.contains(entry.name)) {
      warnings.push_back({ConfigFileId::kBaseList, entry.line, WarningId::kEnabledBaseWithoutRules,
                          Detail(entry.name)});
    }
  }
}

}  // namespace

bool CountsAsDoubt(WarningId id) {
  return id != WarningId::kEnabledBaseWithoutRules && id != WarningId::kRuleForUnknownBase;
}

std::vector<ConfigWarning> CheckConfiguration(std::string_view ruleText,
                                              std::string_view baseListText) {
  std::vector<ConfigWarning> warnings;

  std::vector<CheckedRule> rules;
  const bool rulesReadable = CheckEncoding(ConfigFileId::kRuleFile, ruleText, warnings);
  if (rulesReadable) {
    for (const NumberedLine& line : NumberLines(ruleText)) {
      if (!IsBlankLine(line.text))
        CheckRuleLine(line, warnings, rules);
    }
  }

  std::vector<CheckedEntry> entries;
  const bool listReadable = CheckEncoding(ConfigFileId::kBaseList, baseListText, warnings);
  if (listReadable) {
    const BaseListLines cut = CutBaseList(baseListText);
    CheckControls(ConfigFileId::kBaseList, {1, cut.sourceDirectory}, warnings);
    CheckControls(ConfigFileId::kBaseList, {2, cut.targetDirectory}, warnings);
    EnabledEntries enabledSoFar;
    for (const NumberedLine& line : cut.entries) {
      if (!IsBlankLine(line.text))
        CheckEntryLine(line, enabledSoFar, warnings, entries);
    }
  }

  if (rulesReadable && listReadable)
    CheckRulesAgainstBases(rules, entries, warnings);
  return warnings;
}
