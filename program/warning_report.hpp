// The two-triangle warnings in words: which edges, why, and the surfaces and
// regions involved, one paragraph-free line per group of edges that share
// the same surfaces, regions and cause.
#pragma once

#include "kestrom/prep.hpp"
#include "passes/passes.hpp"

#include <string>
#include <vector>

namespace kestrom::program {

// One line per group, without a trailing newline, in the order of each
// group's first edge.
std::vector<std::string> describe_warnings(const prep::prepared_mesh &mesh,
                                           const core::warning_log &warnings);

// For a model with no metal face but with redundant interfaces: a note that
// no surface is metal (because the model has no physical surface, when
// physical_surfaces is false), so that sheets meant as metal count as
// interfaces between a region and itself, and how to make a surface metal.
// "" for any other model.
std::string no_metal_note(const prep::prepared_mesh &mesh, const core::warning_log &warnings,
                          bool physical_surfaces);

}  // namespace kestrom::program
