// The rule file: its lines as rules, the table and the indexed selection.
#include "config/rules.h"

#include <climits>
#include <cstdint>

#include "platform/text_file.h"

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text between the comma at from and the comma at to. A failed search is kNone:
// as the end it stands for the end of the line, as the start its successor wraps to
// position 0, so the search after a failed one starts again at the beginning of the
// line.
std::string_view Between(std::string_view line, std::size_t from, std::size_t to) {
  std::size_t begin = from + 1;  // kNone + 1 wraps to 0
  if (to == kNone)
    return line.substr(begin);
  return line.substr(begin, to - begin);
}

std::size_t NextComma(std::string_view line, std::size_t after) {
  return line.find(',', after + 1);  // kNone + 1 wraps to 0
}

}  // namespace

int ReadRuleNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The magnitude stops growing just past the range, so long digit runs cannot overflow.
  constexpr long long kCap = static_cast<long long>(INT_MAX) + 1;
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > kCap)
      magnitude = kCap;
  }
  if (negative)
    return static_cast<int>(-magnitude);  // -kCap is INT_MIN
  return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

// FNV-1a over the kind, the base name and the object type, with a separator byte
// between the two names: the names are short, and a lookup per document, row table and
// catalog should cost little more than reading them.
std::size_t RuleKeyHash::operator()(const RuleKeyView& key) const {
  std::uint64_t hash = 0xcbf29ce484222325ULL ^ static_cast<std::uint32_t>(key.kind);
  auto mix = [&hash](std::string_view text) {
    for (char c : text) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3ULL;
    }
  };
  mix(key.baseName);
  hash ^= 0xff;  // "ab","c" and "a","bc" hash apart
  hash *= 0x100000001b3ULL;
  mix(key.objectType);
  return static_cast<std::size_t>(hash ^ (hash >> 32));
}

RuleLineFields CutRuleLine(std::string_view line) {
  RuleLineFields fields;
  const std::size_t c1 = NextComma(line, kNone);
  fields.baseName = Between(line, kNone, c1);
  const std::size_t c2 = NextComma(line, c1);
  fields.kind = Between(line, c1, c2);
  const std::size_t c3 = NextComma(line, c2);
  fields.objectType = Between(line, c2, c3);
  const std::size_t c4 = NextComma(line, c3);
  fields.op = Between(line, c3, c4);
  const std::size_t c5 = NextComma(line, c4);
  fields.fieldNumber = Between(line, c4, c5);
  // The value is the whole rest of the line, further commas included.
  fields.value = line.substr(c5 == kNone ? 0 : c5 + 1);
  for (std::size_t comma : {c1, c2, c3, c4, c5}) {
    if (comma == kNone)
      break;
    ++fields.commas;
  }
  return fields;
}

FilterRule ParseRuleLine(std::string_view line) {
  const RuleLineFields fields = CutRuleLine(line);
  FilterRule rule;
  rule.kind = ReadRuleNumber(fields.kind);
  rule.baseName = std::string(fields.baseName);
  rule.objectType = std::string(fields.objectType);
  rule.op = ReadRuleNumber(fields.op);
  if (rule.op == kRemoveAlways)
    return rule;  // anything after the fourth comma is ignored
  rule.fieldNumber = ReadRuleNumber(fields.fieldNumber);
  rule.value = std::string(fields.value);
  return rule;
}

namespace {

void IndexRules(RuleTable& table) {
  table.index.clear();
  for (const FilterRule& rule : table.rules) {
    RuleKeyView key{rule.kind, rule.baseName, rule.objectType};
    auto found = table.index.find(key);
    if (found == table.index.end()) {
      found = table.index
                  .emplace(RuleKey{rule.kind, rule.baseName, rule.objectType},
                           std::vector<FilterRule>{})
                  .first;
    }
    found->second.push_back(rule);
  }
}

}  // namespace

RuleTable BuildRuleTable(std::string_view text) {
  RuleTable table;
  for (std::string_view line : SplitTextLines(text))
    table.rules.push_back(ParseRuleLine(line));
  IndexRules(table);
  return table;
}

std::span<const FilterRule> SelectRules(const RuleTable& table, int kind, std::string_view baseName,
                                        std::string_view objectType) {
  auto found = table.index.find(RuleKeyView{kind, baseName, objectType});
  if (found == table.index.end())
    return {};
  return found->second;
}
