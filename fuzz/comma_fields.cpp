// The comma-field functions on any line, against a plain byte-by-byte reading of the
// rule they share: field 1 starts the line; a field's separator is the first comma
// after the previous separator (for field 1, after the first byte), except that a
// field whose separator is followed by a double quote (for field 1, a line beginning
// with a comma and a quote) ends only at a comma that a double quote directly precedes.
//
// FindField, ExtractField and the walk of NextField must agree with it on every field,
// on the first field beyond the last and on numbers below 1; IsListed with a plain
// count of the elements and one element at a time.
#include <string>
#include <string_view>
#include <vector>

#include "config/field.h"
#include "filter/evaluate.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/targets.h"

namespace {

bool SameSpan(const FieldSpan& a, const FieldSpan& b) {
  return a.begin == b.begin && a.end == b.end && a.present == b.present;
}

// Every field of the line in order, by the rule above.
std::vector<FieldSpan> ReferenceFields(std::string_view line) {
  std::vector<FieldSpan> fields;
  std::size_t separator = 0;
  bool first = true;
  for (;;) {
    const std::size_t from = separator + 1;
    const bool startsWithComma = !first || (!line.empty() && line[0] == ',');
    const bool quoted = startsWithComma && from < line.size() && line[from] == '"';
    std::size_t end = std::string_view::npos;
    for (std::size_t i = from; i < line.size(); ++i) {
      if (line[i] == ',' && (!quoted || line[i - 1] == '"')) {
        end = i;
        break;
      }
    }
    const std::size_t begin = first ? 0 : separator + 1;
    if (end == std::string_view::npos) {
      fields.push_back({begin, line.size(), true});
      return fields;
    }
    fields.push_back({begin, end, true});
    separator = end;
    first = false;
  }
}

std::string_view Text(std::string_view line, const FieldSpan& span) {
  return line.substr(span.begin, span.end - span.begin);
}

bool ReferenceIsListed(std::string_view field, std::string_view list,
                       const std::vector<FieldSpan>& elements) {
  std::size_t count = 1;
  for (std::size_t i = 1; i < list.size(); ++i)
    count += list[i] == ',' ? 1 : 0;
  for (std::size_t k = 1; k <= count; ++k) {
    std::string_view element = k <= elements.size() ? Text(list, elements[k - 1]) : "";
    if (element == field)
      return true;
  }
  return false;
}

void CheckField(std::string_view line, const std::vector<FieldSpan>& fields, int n) {
  const FieldSpan absent{line.size(), line.size(), false};
  FieldSpan expected;
  if (n >= 1)
    expected = static_cast<std::size_t>(n) <= fields.size() ? fields[n - 1] : absent;
  FUZZ_CHECK(SameSpan(FindField(line, n), expected));
  FUZZ_CHECK(ExtractField(line, n) == (expected.present ? Text(line, expected) : ""));
}

}  // namespace

int FuzzCommaFields(const std::uint8_t* data, std::size_t size) {
  const std::string copy(reinterpret_cast<const char*>(data), size);
  const std::string_view line = copy;
  const std::vector<FieldSpan> fields = ReferenceFields(line);

  FieldCursor cursor{line};
  for (const FieldSpan& expected : fields)
    FUZZ_CHECK(SameSpan(NextField(cursor), expected));
  FUZZ_CHECK(!NextField(cursor).present);

  // FindField costs a scan of the line: a few numbers, chosen by the line itself.
  const int count = static_cast<int>(fields.size());
  for (int n : {-1, 0, 1, 2, count, count + 1, static_cast<int>(size % (count + 3)),
                static_cast<int>(line.empty() ? 0 : line.back()) % (count + 2)})
    CheckField(line, fields, n);

  // A field of the line looked up in the line as a value list, and text no field
  // has; both against the plain count.
  const std::string_view some = Text(line, fields[size % fields.size()]);
  FUZZ_CHECK(IsListed(some, line) == ReferenceIsListed(some, line, fields));
  const std::string_view head = line.substr(0, size % 5);
  FUZZ_CHECK(IsListed(head, line) == ReferenceIsListed(head, line, fields));
  FUZZ_CHECK(IsListed("", line) == ReferenceIsListed("", line, fields));
  return 0;
}
