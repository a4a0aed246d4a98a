// The bodies of both two-triangle routines, with the destination of their
// warnings as a parameter. The exported routines send warnings to standard
// output; the passes that the program and the Python module run send them to a
// record of their own, so neither has to capture a process-wide stream.
//
// Each body takes the common edge (is_common_two_triangle_edge), and then an
// edge of a single row (is_single_row_two_triangle_edge), on paths of their
// own, which read the edge once and raise the counts or write the rows with
// no further branch on the case, and hands every other edge to the whole
// decision, kept out of line so that the two paths save fewer registers.
// Every path gives the counts, rows and numbers of the whole decision; the
// checked build takes the whole decision for every edge, so that its index
// checks come in the decision's order.
#pragma once

#include "two_triangle_case.hpp"

#include <type_traits>

namespace kestrom::detail {

#ifdef KESTROM_CHECKED
constexpr bool common_edge_path = false;
#else
constexpr bool common_edge_path = true;
#endif

// Counting through the whole decision, for any edge.
template <class Warn>
[[gnu::noinline]] void count_decided_two_triangle_edge(const char *routine, int32_t edge,
                                                       const surface_mesh &mesh, region_set &set,
                                                       Warn &warn) {
    const call_site site{routine, edge};
    const edge_row cells(site, mesh, edge);
    int32_t first, second;
    for_each_two_triangle_row(read_two_triangle_inputs(site, mesh, cells, first, second), warn,
                              [&](int32_t region, basis_list list, bool, uint8_t, bool exists) {
                                  reserve_basis_rows(site, set, region, list, exists);
                              });
}

template <class Warn>
inline void count_two_triangle_edge(const char *routine, int32_t edge, const surface_mesh &mesh,
                                    region_set &set, Warn &&warn) {
    if (common_edge_path) {
        const call_site site{routine, edge};
        const edge_row cells(site, mesh, edge);
        int32_t first, second;
        const two_triangle_inputs in = read_two_triangle_inputs(site, mesh, cells, first, second);
        if (is_common_two_triangle_edge(in)) {
            // One list_1 row for each side, and a list_2 row for each when
            // neither face is metal.
            const int32_t pair = is_interface_pair(in);
            region_basis &a = region_record(site, set, in.region_a);
            a.count_1 += 1;
            a.count_2 += pair;
            region_basis &b = region_record(site, set, in.region_b);
            b.count_1 += 1;
            b.count_2 += pair;
            return;
        }
        if (is_single_row_two_triangle_edge(in)) {
            region_record(site, set, single_row_region(in)).count_1 += 1;
            return;
        }
    }
    count_decided_two_triangle_edge(routine, edge, mesh, set, warn);
}

// Filling through the whole decision, for any edge, with the choice of row
// writer, so that the code for compact rows can be held to the code for any
// layout.
template <row_writer Writer, class Warn>
[[gnu::noinline]] void fill_decided_two_triangle_edge(const char *routine, int32_t edge,
                                                      const surface_mesh &mesh, region_set &set,
                                                      int32_t source_id, int32_t *region_seen,
                                                      int32_t *region_seq, Warn &warn) {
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

// The seen update of a region that receives a row, as append_basis_row makes
// it; returns the region's sequence number afterwards, for column 10.
inline int32_t see_region(int32_t region, int32_t *region_seen, int32_t *region_seq) {
    if (region_seen[region] == 0) {
        region_seen[region] = 1;
        region_seq[region] += 1;
    }
    return region_seq[region];
}

// An edge's row with the first triangle on the plus side, as its edge-table
// row names them.
inline row_geometry forward_geometry(const call_site &site, const edge_row &cells, int32_t first,
                                     int32_t second) {
    return {site.edge, cells(EDGE_NODE_1), cells(EDGE_NODE_2), first, cells(EDGE_FIRST_TRIANGLE + 1), second,
            cells(EDGE_FIRST_TRIANGLE + 3)};
}

// The rows of a common edge (is_common_two_triangle_edge): list_1 of side a,
// with the first triangle on the plus side; list_1 of side b, exchanged
// unless both faces are metal, when it is a basis function of its own and
// takes the second number; and with no metal face, list_2 of both sides, as
// their list_1 rows but for the second number. Each row is written after its
// count, seen and sequence updates, from values held since the edge was
// read, so that no cell store can be taken to change one; the rows, and the
// order they are written in, are those of for_each_two_triangle_row.
//
// Whether every list that takes a row has compact rows is tested once,
// before the first row: if so, the rows are stored as cell pairs, read as
// pairs from the edge's row too when its cells are contiguous; otherwise
// every row takes the code for any layout.
template <row_writer Writer>
inline void fill_common_two_triangle_edge(const call_site &site, const edge_row &cells, int32_t first,
                                          int32_t second, const two_triangle_inputs &in, region_set &set,
                                          int32_t source_id, int32_t *region_seen, int32_t *region_seq) {
    const bool pair = is_interface_pair(in);
    const int32_t base = set.basis_total;
    region_basis &a = region_record(site, set, in.region_a);
    region_basis &b = region_record(site, set, in.region_b);

    // Every row of the edge through store(list, row, exchange, local index,
    // number, sequence number), in the decision's order; each case,
    // exchanged or not, with or without list_2 rows, is code of its own, with
    // no branch on it. A list_1 row raises the region's count and applies its
    // seen update; its row number (the list_2 row's local index) and the
    // region's sequence number are kept for the side's list_2 row.
    using yes = std::true_type;
    using no = std::false_type;
    auto sides = [&](auto &&store) {
        struct first_row {
            int32_t row, seq;
        };
        auto list_1_row = [&](region_basis &record, int32_t region, int32_t number, auto exchange) {
            const int32_t row = record.count_1 += 1;
            const int32_t seq = see_region(region, region_seen, region_seq);
            store(record.list_1, row, exchange, row, number, seq);
            return first_row{row, seq};
        };
        auto list_2_row = [&](region_basis &record, first_row row_1, auto exchange) {
            store(record.list_2, record.count_2 += 1, exchange, row_1.row, base + 2, row_1.seq);
        };
        if (pair) {
            set.basis_total = base + 2;
            const first_row row_a = list_1_row(a, in.region_a, base + 1, no{});
            const first_row row_b = list_1_row(b, in.region_b, base + 1, yes{});
            list_2_row(a, row_a, no{});
            list_2_row(b, row_b, yes{});
        } else if ((in.kind_1 != FACE_INTERFACE) & (in.kind_2 != FACE_INTERFACE)) {
            set.basis_total = base + 2;
            list_1_row(a, in.region_a, base + 1, no{});
            list_1_row(b, in.region_b, base + 2, no{});
        } else {
            set.basis_total = base + 1;
            list_1_row(a, in.region_a, base + 1, no{});
            list_1_row(b, in.region_b, base + 1, yes{});
        }
    };

    if (Writer == row_writer::by_layout && has_compact_rows(a.list_1) && has_compact_rows(b.list_1) &&
        (!pair || (has_compact_rows(a.list_2) && has_compact_rows(b.list_2)))) {
        // Columns 1-2, 3-4 and 5-6 of the forward row, the edge's columns
        // of the same numbers.
        cell_pair nodes, first_pair, second_pair;
        if (cells.has_compact_columns()) {
            nodes = cells.pair(EDGE_NODE_1);
            first_pair = cells.pair(EDGE_FIRST_TRIANGLE);
            second_pair = cells.pair(EDGE_FIRST_TRIANGLE + 2);
        } else {
            nodes = cell_pair{cells(EDGE_NODE_1), cells(EDGE_NODE_2)};
            first_pair = cell_pair{first, cells(EDGE_FIRST_TRIANGLE + 1)};
            second_pair = cell_pair{second, cells(EDGE_FIRST_TRIANGLE + 3)};
        }
        sides([&](const bounded_array_2 &list, int64_t row, auto exchange, int32_t local_index, int32_t number,
                  int32_t seq) {
            store_compact_basis_row(list, row, site.edge, nodes, exchange ? second_pair : first_pair,
                                    exchange ? first_pair : second_pair, cell_pair{local_index, number},
                                    cell_pair{source_id, seq});
        });
    } else {
        const row_geometry forward = forward_geometry(site, cells, first, second);
        const row_geometry exchanged{forward.edge,     forward.node_1,    forward.node_2,  forward.tri_minus,
                                     forward.vertex_minus, forward.tri_plus, forward.vertex_plus};
        sides([&](const bounded_array_2 &list, int64_t row, auto exchange, int32_t local_index, int32_t number,
                  int32_t seq) {
            store_basis_row<false>(list, row, exchange ? exchanged : forward, local_index, number, source_id,
                                   seq);
        });
    }
}

// The row of an edge that takes a single one (is_single_row_two_triangle_edge).
template <row_writer Writer>
inline void fill_single_row_two_triangle_edge(const call_site &site, const edge_row &cells, int32_t first,
                                              int32_t second, const two_triangle_inputs &in, region_set &set,
                                              int32_t source_id, int32_t *region_seen, int32_t *region_seq) {
    const int32_t region = single_row_region(in);
    const int32_t base = set.basis_total;
    set.basis_total = base + 1;
    region_basis &record = region_record(site, set, region);
    const int32_t row = record.count_1 += 1;
    const int32_t seq = see_region(region, region_seen, region_seq);
    const row_geometry forward = forward_geometry(site, cells, first, second);
    if (Writer == row_writer::by_layout && has_compact_rows(record.list_1))
        store_basis_row<true>(record.list_1, row, forward, row, base + 1, source_id, seq);
    else store_basis_row<false>(record.list_1, row, forward, row, base + 1, source_id, seq);
}

template <row_writer Writer, class Warn>
inline void fill_two_triangle_edge_with(const char *routine, int32_t edge, const surface_mesh &mesh,
                                        region_set &set, int32_t source_id, int32_t *region_seen,
                                        int32_t *region_seq, Warn &&warn) {
    if (common_edge_path) {
        const call_site site{routine, edge};
        const edge_row cells(site, mesh, edge);
        int32_t first, second;
        const two_triangle_inputs in = read_two_triangle_inputs(site, mesh, cells, first, second);
        if (is_common_two_triangle_edge(in)) {
            fill_common_two_triangle_edge<Writer>(site, cells, first, second, in, set, source_id, region_seen,
                                                  region_seq);
            return;
        }
        if (is_single_row_two_triangle_edge(in)) {
            fill_single_row_two_triangle_edge<Writer>(site, cells, first, second, in, set, source_id,
                                                      region_seen, region_seq);
            return;
        }
    }
    fill_decided_two_triangle_edge<Writer>(routine, edge, mesh, set, source_id, region_seen, region_seq, warn);
}

template <class Warn>
inline void fill_two_triangle_edge(const char *routine, int32_t edge, const surface_mesh &mesh,
                                   region_set &set, int32_t source_id, int32_t *region_seen,
                                   int32_t *region_seq, Warn &&warn) {
    fill_two_triangle_edge_with<row_writer::by_layout>(routine, edge, mesh, set, source_id, region_seen,
                                                       region_seq, warn);
}

}  // namespace kestrom::detail
