// Checks of option values for the programs' command lines, in words that
// say what the value must be (CLI11's own range checks print the limits of a
// double in full).
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace kestrom::program {

// A whole number from low to high; otherwise what, ", not " and the text.
CLI::Validator whole_number(long long low, long long high, const std::string &what);

// Any whole number that 32 bits hold, -2147483648 to 2147483647, in
// whole_number's words.
CLI::Validator int32_number();

// The preparation's rule for an option's value, on the text given: a number
// (or a whole number) that fits; otherwise the rule's words, ", not " and
// the text.
CLI::Validator by_rule(bool (*fits)(double), const char *words);
CLI::Validator by_rule(bool (*fits)(int64_t), const char *words);

}  // namespace kestrom::program
