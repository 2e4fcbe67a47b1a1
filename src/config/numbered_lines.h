// The lines of a configuration file's text with their numbers, as the run reads them.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text_file.h"

struct NumberedLine {
  int number = 0;  // counted from 1
  std::string_view text;
};

// The lines of the text mode (SplitTextLines), numbered; the views point into text.
inline std::vector<NumberedLine> NumberLines(std::string_view text) {
  std::vector<NumberedLine> lines;
  int number = 0;
  for (std::string_view line : SplitTextLines(text))
    lines.push_back({++number, line});
  return lines;
}
