// The rank of every triangle, for an even share of the basis rows.
#pragma once

#include "kestrom/prep.hpp"

#include <cstdint>
#include <vector>

namespace kestrom::mpi::detail {

// Basis rows that each triangle's edges carry: the rows the counting pass
// gives an edge, put on the edge's lowest-numbered triangle (the first of
// its edge-table row), whose rank will own it. set is a scratch region set
// over every region the triangles name, its counts at 0; they are left
// raised; its records are records, region r at element r. Triangle t is
// element t - 1 of the result.
std::vector<int64_t> rows_by_triangle(const prep::prepared_mesh &mesh, const surface_mesh &records,
                                      region_set &set, const std::vector<region_basis> &regions);

// The triangles split into parts 0 .. parts - 1, triangles being
// neighbours when they share an edge (every pair of a junction's), each
// weighing its rows (every triangle weighing one when no triangle has any
// rows): METIS's k-way split, then, where its heaviest part is over 1.01 of
// an even share (a model of few triangles, some of them a large share of a
// part), triangles moved or exchanged between neighbouring parts while that
// lowers the heaviest. The same mesh and weights always give the same
// split. Throws std::runtime_error when METIS fails.
std::vector<int32_t> split_triangles(const prep::prepared_mesh &mesh, const std::vector<int64_t> &weights,
                                     int parts);

}  // namespace kestrom::mpi::detail
