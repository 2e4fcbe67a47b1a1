// The rule file: one FilterRule per line, the table of all rules of a run, and the
// selection of the rules for one kind, base and object type.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Which filter a rule is for. Any other number is kept and never selected.
enum RuleKind : int {
  kRuleDocument = 1,
  kRuleCatalogItem = 2,
  kRuleDocumentRow = 3,
};

// What a rule does to a record. Any other number has no effect.
enum RuleOp : int {
  kRemoveAlways = 1,
  kKeepIfEqual = 2,
  kKeepIfNotEqual = 3,
  kKeepIfListed = 4,
  kKeepIfNotListed = 5,
  kKeepIfAnyEqual = 6,
};

struct FilterRule {
  int kind = 0;
  std::string baseName;
  std::string objectType;
  int op = 0;
  int fieldNumber = 0;  // 0 for RemoveAlways
  std::string value;    // empty for RemoveAlways

  bool operator==(const FilterRule&) const = default;
};

// The key of the rule index: kind, base name and object type. The index owns its keys;
// lookups pass views, so a lookup builds no string.
struct RuleKeyView {
  int kind = 0;
  std::string_view baseName;
  std::string_view objectType;
};

struct RuleKey {
  int kind = 0;
  std::string baseName;
  std::string objectType;

  operator RuleKeyView() const { return {kind, baseName, objectType}; }
};

struct RuleKeyHash {
  using is_transparent = void;
  std::size_t operator()(const RuleKeyView& key) const;
};

struct RuleKeyEqual {
  using is_transparent = void;
  bool operator()(const RuleKeyView& a, const RuleKeyView& b) const {
    return a.kind == b.kind && a.baseName == b.baseName && a.objectType == b.objectType;
  }
};

// Every rule of the rule file in file order, and an index over them by kind, base
// name and object type. Built whole by BuildRuleTable, so that the index always matches
// the rules.
struct RuleTable {
  std::vector<FilterRule> rules;
  // Copies of the rules of each key, in file order.
  std::unordered_map<RuleKey, std::vector<FilterRule>, RuleKeyHash, RuleKeyEqual> index;
};

// The six fields of a rule line as the reader cuts them. Each comma is searched for
// just after the one before it; a field whose comma is missing runs to the end of the
// line, and the search after a missing comma starts again at the beginning of the
// line. commas counts the commas found before the first missing one (at most five):
// only the fields up to there stand where their names say. Without a fifth comma the
// value is the whole line. The views point into the line.
struct RuleLineFields {
  int commas = 0;
  std::string_view baseName, kind, objectType, op, fieldNumber, value;
};

RuleLineFields CutRuleLine(std::string_view line);

// A numeric field as the reader reads it: leading white space, an optional sign, digits
// up to the first other character; 0 without digits; beyond the range of int, the
// nearest end of the range.
int ReadRuleNumber(std::string_view text);

// One line, without its line end, as a rule: CutRuleLine's fields, the numbers read,
// and for op 1 no field number and no value. No line is rejected: a line with too few
// commas still gives a rule.
FilterRule ParseRuleLine(std::string_view line);

// The rule table of the rule file's text: one rule for every line, every empty line
// included, in file order, and the index over them. The text is read as the text file
// reads it: CR LF and a lone LF end a line, a lone CR is data, a byte 0x1A ends it.
RuleTable BuildRuleTable(std::string_view text);

// The rules of the given kind, base name and object type, in file order; exact byte
// comparison. The view stays valid as long as the table.
std::span<const FilterRule> SelectRules(const RuleTable& table, int kind, std::string_view baseName,
                                        std::string_view objectType);
