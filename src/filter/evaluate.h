// The decision that all filters share: an ordered list of rules and one record give
// one verdict.
#pragma once

#include <span>
#include <string_view>

#include "config/rules.h"

enum class Verdict { kKeep, kRemove };

Verdict EvaluateRules(std::span<const FilterRule> rules, std::string_view record);

// True when field equals one of the comma-separated elements of list.
bool IsListed(std::string_view field, std::string_view list);
