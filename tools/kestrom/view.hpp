// basis.pos: a Gmsh post-processing file, written through the Gmsh API, that
// shows the model as the passes saw it. Its views: triangles coloured by the
// pair of regions on their two sides, junction edges by class, and the edges
// that were warned about. Opened with `gmsh mesh.msh DIR/basis.pos`.
#pragma once

#include "passes/passes.hpp"
#include "kestrom/prep.hpp"

#include <string>
#include <utility>
#include <vector>

namespace kestrom::cli {

// The distinct (region_a, region_b) pairs of the triangles, in ascending
// order; a triangle's colour in the picture is its pair's index here.
std::vector<std::pair<int32_t, int32_t>> region_pairs(const prep::prepared_mesh &mesh);

// Writes the views to path. Starts and stops its own Gmsh session, which
// prints nothing. Throws std::runtime_error when Gmsh cannot write.
void write_view(const std::string &path, const prep::prepared_mesh &mesh,
                const std::vector<core::classified_junction> &junctions,
                const core::warning_log &warnings);

}  // namespace kestrom::cli
