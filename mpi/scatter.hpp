// One rank's share of the prepared mesh: its own edges with the ring of
// triangles around each, and nothing else, so that a rank holds a part that
// falls with the rank count. Rank 0, which prepared the whole mesh, cuts
// the parts and sends each rank its own.
#pragma once

#include "kestrom/prep.hpp"

#include <mpi.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestrom::mpi::detail {

// A rank's edges and the triangles and nodes they reach. The triangles are
// numbered here 1, 2, ... in the order of their numbers in the whole mesh,
// so that every comparison of triangle numbers the passes make comes out as
// it would over the whole mesh; edges likewise, in ascending order.
struct mesh_part {
    std::vector<int32_t> own_triangles;  // the triangles the split gives this rank, ascending
    std::vector<int32_t> edges;          // its own edges' numbers in the whole mesh, ascending
    int32_t edge_columns = 3;
    // edges.size() edge-table rows; their triangle cells hold local numbers.
    std::vector<int32_t> edge_rows;
    // Every triangle of those edges: local triangle t is triangles[t - 1],
    // with the rank that holds it, its record and its nodes' tags.
    std::vector<int32_t> triangles;
    std::vector<int32_t> triangle_ranks;
    std::vector<mesh_triangle> records;
    std::vector<std::array<int64_t, 3>> triangle_nodes;
    // The nodes of those triangles, ascending by tag, with x, y, z.
    std::vector<int64_t> node_tags;
    std::vector<double> node_coordinates;

    // The records as the passes read them: local triangles and edges from
    // 1. Valid while this part is unchanged.
    surface_mesh describe() const;
};

// The x, y, z of every node of tags, ascending, each of which is among
// all_tags, ascending, whose coordinates all_coordinates holds.
std::vector<double> coordinates_of(const std::vector<int64_t> &tags, const std::vector<int64_t> &all_tags,
                                   const std::vector<double> &all_coordinates);

// Rank k's part of mesh, whose triangle t lies on rank owner[t - 1]; its
// edges are edges_of_rank, ascending (every edge belongs to the rank of its
// first triangle). local is scratch space, one number per triangle.
mesh_part cut_part(const prep::prepared_mesh &mesh, const std::vector<int32_t> &owner,
                   std::vector<int32_t> edges_of_rank, int k, std::vector<int32_t> &local);

// The whole mesh as the part of a run on one rank, its arrays taken over
// rather than copied; numbers in the part are those of the mesh.
mesh_part whole_part(prep::prepared_mesh &&mesh);

// Collective over comm: rank 0 gives every rank its part, each cut by
// cut(k) on rank 0 just before it is sent, so that rank 0 holds one other
// rank's part at a time. A cut that throws on rank 0, or a part that a rank
// cannot make room for, stops every rank with run_error (through
// together()); no rank is left waiting. Returns this rank's part.
mesh_part scatter_parts(MPI_Comm comm, const std::function<mesh_part(int k)> &cut);

}  // namespace kestrom::mpi::detail
