// The bodies of both two-triangle routines, with the destination of their
// warnings as a parameter. The exported routines send warnings to standard
// output; the passes that the program and the Python module run send them to a
// record of their own, so neither has to capture a process-wide stream.
#pragma once

#include "two_triangle_case.hpp"

namespace kestrom::detail {

template <class Warn>
inline void count_two_triangle_edge(const char *routine, int32_t edge, const surface_mesh &mesh,
                                    region_set &set, Warn &&warn) {
    const call_site site{routine, edge};
    const edge_row cells(site, mesh, edge);
    int32_t first, second;
    for_each_two_triangle_row(read_two_triangle_inputs(site, mesh, cells, first, second), warn,
                              [&](int32_t region, basis_list list, bool, uint8_t, bool exists) {
                                  reserve_basis_rows(site, set, region, list, exists);
                              });
}

// The filling body with the choice of row writer, so that the code for
// compact rows can be held to the code for any layout.
template <row_writer Writer, class Warn>
inline void fill_two_triangle_edge_with(const char *routine, int32_t edge, const surface_mesh &mesh,
                                        region_set &set, int32_t source_id, int32_t *region_seen,
                                        int32_t *region_seq, Warn &&warn) {
    const call_site site{routine, edge};
    const edge_row cells(site, mesh, edge);
    int32_t first, second;
    const two_triangle_inputs in = read_two_triangle_inputs(site, mesh, cells, first, second);
    const fill_target target{set, source_id, region_seen, region_seq};
    const int32_t base = set.basis_total;
    // The rest of the edge's row is read at the first row written, so an
    // edge that contributes nothing reads no more of it. Each row goes
    // straight to its list as the decision names it, with nothing staged.
    row_geometry forward{};
    bool geometry_read = false;
    const int32_t new_numbers = for_each_two_triangle_row(
        in, warn, [&](int32_t region, basis_list list, bool exchanged, uint8_t number_offset, bool exists) {
            if (!exists) return;
            if (!geometry_read) {
                forward = {edge,
                           cells(EDGE_NODE_1),
                           cells(EDGE_NODE_2),
                           first,
                           cells(EDGE_FIRST_TRIANGLE + 1),
                           second,
                           cells(EDGE_FIRST_TRIANGLE + 3)};
                geometry_read = true;
            }
            const row_geometry g{forward.edge,
                                 forward.node_1,
                                 forward.node_2,
                                 exchanged ? forward.tri_minus : forward.tri_plus,
                                 exchanged ? forward.vertex_minus : forward.vertex_plus,
                                 exchanged ? forward.tri_plus : forward.tri_minus,
                                 exchanged ? forward.vertex_plus : forward.vertex_minus};
            append_basis_row<Writer>(site, target, region, list, g, base + number_offset);
        });
    if (geometry_read) set.basis_total = base + new_numbers;
}

template <class Warn>
inline void fill_two_triangle_edge(const char *routine, int32_t edge, const surface_mesh &mesh,
                                   region_set &set, int32_t source_id, int32_t *region_seen,
                                   int32_t *region_seq, Warn &&warn) {
    fill_two_triangle_edge_with<row_writer::by_layout>(routine, edge, mesh, set, source_id, region_seen,
                                                       region_seq, warn);
}

}  // namespace kestrom::detail
