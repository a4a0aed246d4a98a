// Where each rank's keys stand among the keys of every rank together,
// without any rank holding them all: the numbering of triangles and edges
// that one run over the whole mesh gives, found from a mesh held in parts.
#pragma once

#include <mpi.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kestrom::mpi::detail {

using order_key = std::array<int64_t, 2>;

// Collective over comm: the position, from 0, of each of keys in the
// ascending order of every rank's keys together; no key may be on two ranks
// or twice on one. The keys are sorted in ranges among the ranks (a sample
// sort): each rank holds about its share of them at a time.
std::vector<int64_t> global_positions(MPI_Comm comm, const std::vector<order_key> &keys);

// Collective over comm: every rank's blocks[k] reaches rank k, which gets
// them joined in rank order; counts[k] tells how many came from rank k.
template <class T>
std::vector<T> exchange_blocks(MPI_Comm comm, const std::vector<std::vector<T>> &blocks,
                               std::vector<int> &counts);

}  // namespace kestrom::mpi::detail

#include "global_order.ipp"
