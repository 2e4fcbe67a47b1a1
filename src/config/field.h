// Quote-aware comma fields of one line of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct FieldSpan {
  std::size_t begin = 0;  // first byte of the field
  std::size_t end = 0;    // one past its last byte
  bool present = false;   // every separator before the field was found
};

// Where field n (counted from 1) stands in the line; not present for n < 1.
FieldSpan FindField(std::string_view line, int n);

// The n-th comma field, quotes kept, nothing trimmed; the empty text for n < 1 and for
// a field beyond those present. The result points into line.
std::string_view ExtractField(std::string_view line, int n);

// Walks the fields of one line in order: the k-th call of NextField gives what
// FindField(line, k) gives, at the cost of one step of the scan, so a caller that
// needs every field of a long line stays linear in it.
struct FieldCursor {
  std::string_view line;
  std::size_t separator = 0;  // where the next field's separator search starts
  bool first = true;          // the next field is field 1
  bool exhausted = false;     // a search has failed: no further field is present
  // The commas and double quotes among the 64 bytes from blockStart (a multiple of 64),
  // one bit per byte, found once per block: fields are short, and testing their bytes
  // one by one costs a mispredicted branch at the end of every field.
  std::size_t blockStart = SIZE_MAX;
  std::uint64_t commaBits = 0;
  std::uint64_t quoteBits = 0;
};

FieldSpan NextField(FieldCursor& cursor);
