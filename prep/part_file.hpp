// One part file of a mesh that Gmsh has partitioned and split in a file per
// part (gmsh -part P -part_split): the model's entities and groups whole,
// and only this part's nodes and triangles.
#pragma once

#include "kestrom/prep.hpp"
#include "sides.hpp"

#include <string>

namespace kestrom::prep {

// Reads part file path, which must hold partition (from 1) of a mesh split
// in a file per part, through the
// sandboxed reader as read_model() reads a .msh: its triangles on the
// surfaces of the model (the parents of the partition's own surfaces), in
// ascending order of surface and element tag, with their element tags in
// triangle_tags; every volume, surface and physical group of the model;
// no curves. Throws model_error as read_model() does, and for a file that
// is not a part of a partitioned mesh or holds another partition.
model read_part_file(const std::string &path, int partition, const options &opts, const progress &report,
                     std::vector<int64_t> &triangle_tags);

// prepare_model() of m, one part of a split mesh: its own triangles and the
// ghosts around them (exchange says which are which), with sides joined
// over every part through exchange. The records of the own triangles, and
// the edge-table rows of the edges whose every triangle m holds, are those
// of the whole mesh. The checks that surfaces neither cross nor lie on one
// another are not made here: they need every part's triangles near one
// another, which the caller gathers (check_coincident_surfaces() and
// check_crossing_surfaces() with the whole model's box). Throws on every
// part alike for
// a failure of its steps before the sides and of the sides; a failure of
// the checks or the edge table throws on its part alone.
prepared_mesh prepare_part(model m, const options &opts, const progress &report, side_exchange &exchange);

}  // namespace kestrom::prep
