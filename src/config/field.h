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
  std::size_t begin = 0;   // where the next field handed out starts
  bool started = false;    // the first block has been scanned
  bool exhausted = false;  // a search has failed: no further field is present
  // The separators of the 64 bytes from blockStart (a multiple of 64) that are not yet
  // handed out, one bit per byte, found for the whole block at once: fields are short,
  // and testing their bytes one by one costs a mispredicted branch at the end of every
  // field.
  std::size_t blockStart = 0;
  std::uint64_t separatorBits = 0;
};

FieldSpan NextField(FieldCursor& cursor);
