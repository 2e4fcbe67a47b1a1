// The two configuration files read from any text, the rule file and the base list,
// each through the program's text file as a run reads them.
//
// Properties: the file read as the run reads it gives its bytes unchanged; the rule
// table built from them has one rule per line, each the rule of its line; its index
// gives, for every key, exactly the rules of that key in file
// order; a line with all its commas gives its fields as they stand. The base list's
// lines are those of the text mode (CR LF and LF end a line, a lone CR is data, 0x1A
// ends the input; a line break at the very end gives one more, empty line), its first
// two the directories and each further one an entry, with its line number.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/base_list.h"
#include "config/field.h"
#include "config/rules.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/targets.h"
#include "platform/text_file.h"

namespace {

namespace fs = std::filesystem;

std::string MakeInputFile() {
  std::string made = (fs::temp_directory_path() / "exfilter-fuzz-config-XXXXXX").string();
  const int fd = mkstemp(made.data());
  FUZZ_CHECK(fd >= 0);
  close(fd);
  return made;
}

const std::string& InputPath();

void RemoveInputFile() {
  std::remove(InputPath().c_str());
}

// The file that holds each input in turn, one per process, removed at exit.
const std::string& InputPath() {
  static const std::string path = MakeInputFile();
  // Registered after the path is made, so that it runs before the path is destroyed.
  [[maybe_unused]] static const bool removedAtExit = std::atexit(RemoveInputFile) == 0;
  return path;
}

// The bytes written to the input file and read back as a run reads a configuration
// file: opened for reading and writing, read whole once.
std::string ReadThroughFile(std::string_view bytes) {
  std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  FUZZ_CHECK(out.good());
  TextFile file;
  FUZZ_CHECK(OpenTextFile(file, InputPath(), TextOpenMode::kReadWrite));
  std::string read;
  FUZZ_CHECK(ReadAllBytes(file, read));
  CloseTextFile(file);
  FUZZ_CHECK(read == bytes);
  return read;
}

// The lines of the text mode, by the rule above.
std::vector<std::string_view> TextLines(std::string_view text) {
  text = text.substr(0, text.find('\x1A'));
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos)
      return lines;
    text.remove_prefix(end + 1);
  }
}

// The fields of a rule line at its plain commas, when it has at least five.
bool CommaFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t start = 0;
  for (int i = 0; i < 5; ++i) {
    const std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos)
      return false;
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(line.substr(start));
  return true;
}

void CheckRules(std::string_view text) {
  const RuleTable table = BuildRuleTable(ReadThroughFile(text));

  // The lines as rules: one rule for each line but a last empty one.
  std::vector<std::string_view> lines = TextLines(text);
  if (lines.back().empty())
    lines.pop_back();
  FUZZ_CHECK(table.rules.size() == lines.size());
  std::vector<std::string_view> fields;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const FilterRule& rule = table.rules[i];
    FUZZ_CHECK(rule == ParseRuleLine(lines[i]));
    if (rule.op == kRemoveAlways)
      FUZZ_CHECK(rule.fieldNumber == 0 && rule.value.empty());
    if (!CommaFields(lines[i], fields))
      continue;
    const RuleLineFields cut = CutRuleLine(lines[i]);
    FUZZ_CHECK(cut.commas == 5 && cut.baseName == fields[0] && cut.kind == fields[1] &&
               cut.objectType == fields[2] && cut.op == fields[3] && cut.fieldNumber == fields[4] &&
               cut.value == fields[5]);
    FUZZ_CHECK(rule.baseName == fields[0] && rule.objectType == fields[2]);
    if (rule.op != kRemoveAlways)
      FUZZ_CHECK(rule.value == fields[5]);
  }

  // The index, for the keys of the first rules and one that no rule has: a scan over
  // all rules for each key would be quadratic in a long file.
  std::vector<RuleKeyView> keys{{-7, "\x01 no base", "\x01 no type"}};
  for (std::size_t i = 0; i < table.rules.size() && i < 8; ++i)
    keys.push_back({table.rules[i].kind, table.rules[i].baseName, table.rules[i].objectType});
  for (const RuleKeyView& key : keys) {
    std::vector<FilterRule> expected;
    for (const FilterRule& rule : table.rules) {
      if (rule.kind == key.kind && rule.baseName == key.baseName &&
          rule.objectType == key.objectType)
        expected.push_back(rule);
    }
    const std::span<const FilterRule> selected =
        SelectRules(table, key.kind, key.baseName, key.objectType);
    FUZZ_CHECK(std::vector<FilterRule>(selected.begin(), selected.end()) == expected);
  }
}

void CheckBaseList(std::string_view text) {
  const BaseList list = ParseBaseList(ReadThroughFile(text));

  const std::vector<std::string_view> lines = TextLines(text);
  FUZZ_CHECK(list.sourceDirectory == lines[0]);
  FUZZ_CHECK(list.targetDirectory == (lines.size() > 1 ? lines[1] : ""));
  const std::size_t entries = lines.size() > 2 ? lines.size() - 2 : 0;
  FUZZ_CHECK(list.entries.size() == entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::string_view line = lines[i + 2];
    const BaseEntry& entry = list.entries[i];
    FUZZ_CHECK(entry.enabled == (!line.empty() && line[0] == '1'));
    FUZZ_CHECK(entry.name == ExtractField(line, 2));
    FUZZ_CHECK(entry.archiveName == ExtractField(line, 3));
    FUZZ_CHECK(entry.line == static_cast<int>(i) + 3);
  }
}

}  // namespace

int FuzzConfigFiles(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckRules(text);
  CheckBaseList(text);
  return 0;
}
