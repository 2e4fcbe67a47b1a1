// The decision that all filters share: an ordered list of rules and one record give
// one verdict.
#pragma once

#include <span>
#include <string_view>

#include "config/rules.h"

enum class Verdict { kKeep, kRemove };

struct RuleCount;

Verdict EvaluateRules(std::span<const FilterRule> rules, std::string_view record);

// The same verdict; with counts (one per rule, RuleTally::Of), what each rule met is
// counted in them. Without, it costs one test more than the call above.
Verdict EvaluateRules(std::span<const FilterRule> rules, std::string_view record,
                      RuleCount* counts);

// True when field equals one of the comma-separated elements of list.
bool IsListed(std::string_view field, std::string_view list);
