// Whole counting and filling passes over a caller's mesh, for the programs
// built on the library (the kestrom program and the Python module). They run
// the same decision code as the four exported routines, one edge at a time,
// but hand the two-triangle warnings to a record instead of standard output,
// so that passes on different threads never share a stream.
#pragma once

#include "kestrom.h"

#include <cstdint>
#include <vector>

namespace kestrom::core {

// The edges that two-triangle warnings were given for, in the order the
// passes met them. An edge appears once per pass that warned about it;
// unique() leaves each edge once, in ascending order.
struct warning_log {
    std::vector<int32_t> superfluous_metal;
    std::vector<int32_t> redundant_interface;

    bool empty() const { return superfluous_metal.empty() && redundant_interface.empty(); }
    void unique();
};

// The edges a pass takes: edge_order[0..count) when edge_order is given,
// otherwise 1..count.
struct edge_sequence {
    const int32_t *edge_order;
    int64_t count;
};

// The edges a pass takes as packed rows, one after another: the edge's
// number, then its edge-table row through its last triangle's free vertex
// (columns 0..2n+2 for tri_count n). A pass over packed rows reads nothing
// of the caller's edge table, so the rows may be a private copy that was
// checked and that nothing else can change. Every row has tri_count 2 or
// more.
struct packed_edges {
    bounded_array_1 triangles;  // of mesh_triangle
    const int32_t *rows;
    int64_t count;  // rows
};

// Counting pass: for every edge of the sequence, the counting routine that
// its tri_count calls for (two triangles, or a junction of more); edges
// with fewer than two triangles carry no basis function and are passed
// over. Counts are raised from where they stand. Warnings go to log when it
// is given and are dropped otherwise.
void count_pass(const surface_mesh &mesh, region_set &set, edge_sequence edges, warning_log *log);

// Filling pass over the same edges with the filling routines, numbering on
// from set.basis_total.
void fill_pass(const surface_mesh &mesh, region_set &set, edge_sequence edges, int32_t source_id,
               int32_t *region_seen, int32_t *region_seq, warning_log *log);

// The same two passes over packed rows.
void count_pass(const packed_edges &edges, region_set &set, warning_log *log);
void fill_pass(const packed_edges &edges, region_set &set, int32_t source_id, int32_t *region_seen,
               int32_t *region_seq, warning_log *log);

// The largest region number the programs built on the library take. The
// per-region arrays (region records, region_seen, region_seq) are indexed by
// region number from 0, so every number below the largest costs memory.
constexpr int32_t max_region_number = (int32_t{1} << 24) - 1;  // 16,777,215

// Whether a filling pass that starts at basis_total and adds at most
// new_rows basis functions keeps every global number within int32. The
// rows a counting pass finds bound the new basis functions from above, as
// every basis function takes at least one row.
bool numbering_fits(int32_t basis_total, int64_t new_rows);

// How many junction edges of the sequence fall in each class, by the same
// classification that the junction routines apply.
struct junction_census {
    int64_t single_region = 0;
    int64_t all_interface = 0;
    int64_t mixed = 0;
};
junction_census count_junction_classes(const surface_mesh &mesh, edge_sequence edges);
junction_census count_junction_classes(const packed_edges &edges);

// The class of one junction edge, by that same classification.
enum class junction_kind : int8_t { single_region = 1, all_interface = 2, mixed = 3 };
struct classified_junction {
    int32_t edge;
    junction_kind kind;
};

// Every junction edge of the sequence that the junction routines classify,
// with its class, in the sequence's order: for pictures and reports that
// show where each class of junction lies.
std::vector<classified_junction> classify_junctions(const surface_mesh &mesh, edge_sequence edges);

}  // namespace kestrom::core
