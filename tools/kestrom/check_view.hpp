// The model check's views in basis.pos: every triangle coloured by its
// longest side over λ/10 in its regions, on a scale whose colours change
// from cool to warm at 1, the limit; and the slivers' sides drawn thick.
#pragma once

#include "kestrom/prep.hpp"

#include <string>
#include <vector>

namespace kestrom::cli {

// Writes the views into file through the Gmsh API, then their option lines,
// which refer to them counted back from the last view, so that the block
// can follow any other views. ratio holds one value per triangle; slivers
// are triangle numbers. Starts and ends a Gmsh session of its own: run it
// in a writer process.
void write_check_views(const std::string &file, const prep::prepared_mesh &mesh,
                       const std::vector<float> &ratio, const std::vector<int32_t> &slivers);

}  // namespace kestrom::cli
