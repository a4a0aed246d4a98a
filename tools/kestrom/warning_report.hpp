// The two-triangle warnings in words: which edges, why, and the surfaces and
// regions involved, one paragraph-free line per group of edges that share
// the same surfaces, regions and cause.
#pragma once

#include "passes/passes.hpp"
#include "kestrom/prep.hpp"

#include <string>
#include <vector>

namespace kestrom::cli {

// One line per group, without a trailing newline, in the order of each
// group's first edge.
std::vector<std::string> describe_warnings(const prep::prepared_mesh &mesh,
                                           const core::warning_log &warnings);

}  // namespace kestrom::cli
