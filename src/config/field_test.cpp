// Comma fields: the worked sample lines, field numbers out of range, the spans that the
// field 8 rewrite relies on, and the block scan against a plain byte-by-byte one.
#include "config/field.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

struct FieldCase {
  std::string line;
  int n;
  std::string field;  // what ExtractField gives
  bool present;       // what FindField says
};

TEST(FieldTest, ExtractFieldOfSampleLines) {
  const std::vector<FieldCase> cases = {
      {"A,\"b,c\",,d", 1, "A", true},
      {"A,\"b,c\",,d", 2, "\"b,c\"", true},
      {"A,\"b,c\",,d", 3, "", true},
      {"A,\"b,c\",,d", 4, "d", true},
      {"A,\"b,c\",,d", 5, "", false},
      {"x,\"y\"", 1, "x", true},
      {"x,\"y\"", 2, "\"y\"", true},
      {"x,\"y\"", 3, "", false},
      {"a,b,", 1, "a", true},
      {"a,b,", 2, "b", true},
      {"a,b,", 3, "", true},
      {"a,b,", 4, "", false},
      {"abc", 1, "abc", true},
      {"abc", 2, "", false},
      {"a,\"\",b", 1, "a", true},
      {"a,\"\",b", 2, "\"\"", true},
      {"a,\"\",b", 3, "b", true},
      {"a,\"\",b", 4, "", false},
      {"a,\"b\"c\",d,e", 1, "a", true},
      {"a,\"b\"c\",d,e", 2, "\"b\"c\"", true},
      {"a,\"b\"c\",d,e", 3, "d", true},
      {"a,\"b\"c\",d,e", 4, "e", true},
      {"\"a,b\",c", 1, "\"a", true},
      {"\"a,b\",c", 2, "b\"", true},
      {"\"a,b\",c", 3, "c", true},
      {"\"a,b\",c", 4, "", false},
      {",p,q", 1, ",p", true},
      {",p,q", 2, "q", true},
      {",p,q", 3, "", false},
      {"", 1, "", true},
      {"", 2, "", false},
      // A quote in the middle of a field does not quote it.
      {"a,b\"c,d", 2, "b\"c", true},
      // Field 1 is quoted only when the line starts with a comma and a quote.
      {",\"x,y\",z", 1, ",\"x,y\"", true},
      {",\"x,y\",z", 2, "z", true},
      // The opening quote followed by a comma already closes the field.
      {"a,\",b", 2, "\"", true},
      {"a,\",b", 3, "b", true},
      // A quoted last field without a closing quote-comma runs to the end of the line.
      {"a,\"b,c", 2, "\"b,c", true},
      {"a,\"b,c", 3, "", false},
      {"a,\"b\"", 2, "\"b\"", true},
      // Blanks belong to the fields.
      {" a , b ", 2, " b ", true},
      // Numbers below 1.
      {"a,b", 0, "", false},
      {"a,b", -1, "", false},
      {"a,b", INT_MIN, "", false},
      {"a,b", INT_MAX, "", false},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE("line [" + c.line + "] n=" + std::to_string(c.n));
    EXPECT_EQ(ExtractField(c.line, c.n), c.field);
    FieldSpan span = FindField(c.line, c.n);
    EXPECT_EQ(span.present, c.present);
    if (span.present) {
      ASSERT_LE(span.begin, span.end);
      ASSERT_LE(span.end, c.line.size());
      EXPECT_EQ(c.line.substr(span.begin, span.end - span.begin), c.field);
    }
  }
}

TEST(FieldTest, SpanOfEighthFieldLeavesTheCommasOutside) {
  const std::string line = "1,2,3,4,5,6,7,eight,9";
  FieldSpan span = FindField(line, 8);
  ASSERT_TRUE(span.present);
  EXPECT_EQ(span.begin, 14u);
  EXPECT_EQ(span.end, 19u);
  EXPECT_EQ(line[span.begin - 1], ',');
  EXPECT_EQ(line[span.end], ',');
}

TEST(FieldTest, NextFieldGivesWhatFindFieldGivesForEachNumber) {
  const std::vector<std::string> lines = {"A,\"b,c\",,d",   ",p,q",    "\"a,b\",c", "",
                                          "a,\"b\"c\",d,e", "a,\"b,c", ",\"x\",",   ",,,"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    FieldCursor cursor{line};
    for (int n = 1; n <= 8; ++n) {
      FieldSpan expected = FindField(line, n);
      FieldSpan got = NextField(cursor);
      EXPECT_EQ(got.present, expected.present) << "n=" << n;
      if (expected.present) {
        EXPECT_EQ(got.begin, expected.begin) << "n=" << n;
        EXPECT_EQ(got.end, expected.end) << "n=" << n;
      }
    }
  }
}

// The scan as plainly written as possible: each step searches byte by byte. Gives every
// field present in the line, in order.
std::vector<FieldSpan> ReferenceFields(std::string_view line) {
  const std::size_t none = std::string_view::npos;
  std::vector<FieldSpan> fields;
  std::size_t p = 0;
  while (p != none) {
    const std::size_t s = p;
    std::size_t next = none;
    if (p + 1 < line.size() && line[p] == ',' && line[p + 1] == '"') {
      for (std::size_t i = p + 1; i + 1 < line.size(); ++i) {
        if (line[i] == '"' && line[i + 1] == ',') {
          next = i + 1;
          break;
        }
      }
    } else {
      for (std::size_t i = p + 1; i < line.size(); ++i) {
        if (line[i] == ',') {
          next = i;
          break;
        }
      }
    }
    p = next;
    fields.push_back({s == 0 ? 0 : s + 1, p == none ? line.size() : p, true});
  }
  return fields;
}

// Compares FindField and NextField with the plain scan for every field number of line,
// and for the numbers past its last field.
void ExpectSameAsPlainScan(const std::string& line) {
  const std::vector<FieldSpan> expected = ReferenceFields(line);
  FieldCursor cursor{line};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    FieldSpan got = FindField(line, n);
    FieldSpan next = NextField(cursor);
    ASSERT_TRUE(got.present) << line << " n=" << n;
    ASSERT_TRUE(next.present) << line << " n=" << n;
    ASSERT_EQ(got.begin, expected[i].begin) << line << " n=" << n;
    ASSERT_EQ(got.end, expected[i].end) << line << " n=" << n;
    ASSERT_EQ(next.begin, expected[i].begin) << line << " n=" << n;
    ASSERT_EQ(next.end, expected[i].end) << line << " n=" << n;
  }
  const int past = static_cast<int>(expected.size()) + 1;
  for (int n : {past, past + 1, past + 64, INT_MAX})
    ASSERT_FALSE(FindField(line, n).present) << line << " n=" << n;
  // A walk that has run out stays out.
  for (int extra = 0; extra < 3; ++extra)
    ASSERT_FALSE(NextField(cursor).present) << line << " extra call " << extra;
}

TEST(FieldTest, AgreesWithAPlainScanAcrossBlockBoundaries) {
  // Each piece is slid over the first two 64-byte block boundaries, so that the commas
  // and quotes that open and close a field fall on either side of one: a quote ending a
  // block before a comma starting the next, a separator ending a block before an
  // opening quote, a quoted field with commas running through several blocks, an
  // unclosed one, and field 1 quoted by a leading comma.
  auto text = [](std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (std::string_view part : parts)
      joined += part;
    return joined;
  };
  const std::string q70(70, 'q'), r70(70, 'r'), commas(140, ','), quotes(150, '"');
  const std::vector<std::string> pieces = {
      ",\"x\",y",
      "\",",
      ",\"",
      ",\",\",",
      ",,\"\",,",
      text({",\"", q70, ",", r70, "\",z"}),
      text({",\"a,b,c", commas}),
      text({",\"", quotes, ","}),
      text({"\"", std::string_view(commas).substr(0, 64), "\""}),
  };
  for (const std::string& piece : pieces) {
    for (std::size_t pad = 0; pad <= 130; ++pad) {
      const std::string letters(pad, 'a');
      for (const std::string& head : {letters, std::string(pad + 1, ','), text({",\"", letters})}) {
        ExpectSameAsPlainScan(text({head, piece}));
        ExpectSameAsPlainScan(text({head, piece, ",tail"}));
        if (HasFatalFailure())
          return;
      }
    }
  }
}

TEST(FieldTest, AgreesWithAPlainScanOnLongLines) {
  // Lines of many blocks: thousands of short record fields, a first field of a thousand
  // bytes, quoted fields with commas over several blocks, and commas and quotes alone.
  std::mt19937 random(777);
  std::vector<std::string> lines;
  std::string records;
  for (int f = 0; f < 3000; ++f) {
    records += f % 7 == 0 ? "\"a, b\"," : f % 3 == 0 ? "\"abc\"," : "12,";
  }
  lines.push_back(records);
  const std::string thousand(1000, 'x');
  lines.push_back(thousand + "," + records);
  lines.push_back(",\"" + thousand + "\"," + records);
  std::string longQuoted = "a,\"";
  for (int i = 0; i < 500; ++i)
    longQuoted += "w, \"";
  lines.push_back(longQuoted + "\",end");
  lines.push_back(longQuoted);
  const char alphabet[] = {',', '"', 'a', ','};
  for (int round = 0; round < 20; ++round) {
    std::string line(2000 + random() % 3000, 'a');
    for (char& c : line)
      c = alphabet[random() % sizeof alphabet];
    lines.push_back(line);
  }
  for (const std::string& line : lines) {
    ExpectSameAsPlainScan(line);
    if (HasFatalFailure())
      return;
  }
}

TEST(FieldTest, AgreesWithAPlainScanOnRandomLines) {
  // Lines of commas, quotes and two letters, up to several 64-byte blocks long, so that
  // fields, quote-comma pairs and quotes at the end of a line meet block boundaries.
  std::mt19937 random(12345);
  const char alphabet[] = {',', '"', 'a', ' ', ',', '"'};
  for (int round = 0; round < 20000; ++round) {
    std::string line(random() % 300, 'a');
    for (char& c : line)
      c = alphabet[random() % sizeof alphabet];
    ExpectSameAsPlainScan(line);
    if (HasFatalFailure())
      return;
  }
}

TEST(FieldTest, AgreesWithAPlainScanOnRandomRecords) {
  // Record-like lines: mostly plain and quoted fields without commas, now and then a
  // quoted field with commas or inner quotes, an empty field, or an unclosed quote.
  std::mt19937 random(54321);
  auto word = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
      text += static_cast<char>('a' + random() % 26);
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    const int fields = 1 + random() % 40;
    for (int f = 0; f < fields; ++f) {
      if (f > 0 || random() % 20 == 0)
        line += ',';
      switch (random() % 12) {
        case 0:
          line += '"' + word(random() % 8) + ", " + word(random() % 8) + '"';
          break;
        case 1:
          line += '"' + word(random() % 5) + '"' + word(random() % 5) + '"';
          break;
        case 2:
          break;
        case 3:
          line += '"' + word(random() % 10);
          break;
        case 4:
        case 5:
        case 6:
          line += '"' + word(random() % 12) + '"';
          break;
        default:
          line += word(random() % 12);
          break;
      }
    }
    ExpectSameAsPlainScan(line);
    if (HasFatalFailure())
      return;
  }
}

}  // namespace
