// summary.json: what the model held and what the passes made of it.
#pragma once

#include "basis_table.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace kestrom::program {

using stage_times = std::vector<std::pair<std::string, double>>;

// How many edges have each triangle count, counts above 0 only.
std::vector<std::pair<int32_t, int64_t>> edges_by_triangle_count(const prep::prepared_mesh &mesh);

// The summary of a whole run. Regions carry their final list counts.
nlohmann::ordered_json run_summary(const prep::prepared_mesh &mesh, const basis_table &table,
                                   const core::junction_census &junctions, const stage_times &timings);

// The regions and their list counts as the terminal shows them: a header
// line, then one line per region, each ending in a newline; every column
// as wide as its widest entry, so that long region numbers and names stay
// in line.
std::string region_table(const std::vector<prep::region_info> &regions,
                         const std::vector<region_counts> &counts);

// The groups of a surface mesh as the terminal shows them: a header, then
// one line per group with its name, region ("-" for a sheet), closed or
// open, the region around it and its triangles.
std::string body_table(const std::vector<prep::surface_body> &bodies);

// The summary of a run that stopped after the preparation: regions without
// counts, and "prepare_only": true.
nlohmann::ordered_json prepared_summary(const prep::prepared_mesh &mesh, const stage_times &timings);

}  // namespace kestrom::program
