// The fuzz targets, each a function of one input that checks its properties with
// FUZZ_CHECK. A libFuzzer program is one target and libfuzzer_entry.cpp; the replay
// test of the normal suite calls every target on the inputs kept in the tree.
#pragma once

#include <cstddef>
#include <cstdint>

using FuzzTarget = int (*)(const std::uint8_t* data, std::size_t size);

// The brace reader on any bytes, the writer on what it built, and the round trip.
int FuzzBraceText(const std::uint8_t* data, std::size_t size);

// FindField, ExtractField, NextField and IsListed against a plain reading of the rule.
int FuzzCommaFields(const std::uint8_t* data, std::size_t size);

// The rule file and the base list read from any text.
int FuzzConfigFiles(const std::uint8_t* data, std::size_t size);

// The document and catalog filters over a fuzzed tree and a fuzzed rule table.
int FuzzFilters(const std::uint8_t* data, std::size_t size);

// exarc's extraction of any bytes as an archive, in a private directory.
int FuzzExarcExtract(const std::uint8_t* data, std::size_t size);

// The walk to a deflate stream's final block against zlib's inflate of the same bytes.
int FuzzDeflateWalk(const std::uint8_t* data, std::size_t size);
