// The checks that no two surfaces cross one another or lie on one another
// without sharing their nodes, over a mesh held in parts: the triangles are
// dealt out by place, so that every two triangles that could meet are on
// one rank together, and each rank checks what it was dealt.
#pragma once

#include "kestrom/prep.hpp"

#include <mpi.h>

#include <cstdint>
#include <vector>

namespace kestrom::mpi::detail {

// Collective over comm. m holds this rank's own triangles (numbers[i] the
// whole mesh's number of triangle i) and their nodes. The whole model's
// bounding box cut into cells (about 64 per rank), each cell falls to a
// rank; every triangle whose box, widened by a hundred thousandth of the
// model's diagonal (more than the distances the checks measure, a
// millionth of it), meets another surface's box goes to the ranks of the
// cells its widened box meets, and each rank runs the preparation's two
// checks over its triangles, with the whole model's box setting their
// distances, as one run over the whole mesh. A fault found on any rank
// throws run_error on every rank.
void check_surfaces_across_ranks(MPI_Comm comm, const prep::model &m, const std::vector<int64_t> &numbers);

}  // namespace kestrom::mpi::detail
