// The comma field scan shared by the base list, the record tests and the value lists.
#include "config/field.h"

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The first double quote at or after from that is directly followed by a comma; the
// position of that comma, or kNone.
std::size_t FindQuoteComma(std::string_view line, std::size_t from) {
  while (from < line.size()) {
    std::size_t quote = line.find('"', from);
    if (quote == kNone || quote + 1 >= line.size())
      return kNone;
    if (line[quote + 1] == ',')
      return quote + 1;
    from = quote + 1;
  }
  return kNone;
}

}  // namespace

FieldSpan NextField(FieldCursor& cursor) {
  if (cursor.exhausted)
    return {cursor.line.size(), cursor.line.size(), false};
  std::string_view line = cursor.line;
  std::size_t s = cursor.separator;
  // A field is quoted only when the comma that starts it is followed by a double
  // quote; the search for its end starts at that quote itself. Both searches start one
  // past s, so a comma in the very first position belongs to field 1.
  bool quoted = s + 1 < line.size() && line[s] == ',' && line[s + 1] == '"';
  std::size_t from = s + 1;
  std::size_t p = kNone;
  if (from < line.size())
    p = quoted ? FindQuoteComma(line, from) : line.find(',', from);
  FieldSpan span;
  span.begin = cursor.first ? 0 : s + 1;
  span.present = true;
  if (p == kNone) {
    span.end = line.size();
    cursor.exhausted = true;
  } else {
    span.end = p;
    cursor.separator = p;
  }
  cursor.first = false;
  return span;
}

FieldSpan FindField(std::string_view line, int n) {
  if (n < 1)
    return {};
  FieldCursor cursor{line};
  FieldSpan span;
  // The loop ends at the first failed search, so it runs at most once per comma.
  for (long long k = 1; k <= n; ++k) {
    span = NextField(cursor);
    if (!span.present)
      return span;
  }
  return span;
}

std::string_view ExtractField(std::string_view line, int n) {
  FieldSpan span = FindField(line, n);
  if (!span.present)
    return {};
  return line.substr(span.begin, span.end - span.begin);
}
