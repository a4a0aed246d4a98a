// The model check's views in the picture: every triangle coloured by its
// longest side over λ/10 in its regions, on a scale whose colours change
// from cool to warm at 1, the limit; and the slivers' sides drawn thick.
#pragma once

#include "kestrom/prep.hpp"

#include <string>
#include <vector>

namespace kestrom::program {

// The triangles' view, in Gmsh's binary format, in the output folder beside
// basis.pos, which merges it.
constexpr const char *check_file_name = "basis_check.pos";

// Writes the triangles' view into path (check_file_name in the output
// folder), one value per triangle from ratio, and returns the text that
// follows the other views in basis.pos: the line that merges that file, the
// slivers' view (slivers are triangle numbers; none, no view) and the option
// lines of both, which count views back from the last, and hide the
// region-pair view and its legend, the two views before the block. Throws
// std::runtime_error when the file cannot be written.
std::string write_check_views(const std::string &path, const prep::prepared_mesh &mesh,
                              const std::vector<float> &ratio, const std::vector<int32_t> &slivers);

}  // namespace kestrom::program
