// The one step by which both filling routines add a basis row, and the one
// step by which both counting routines reserve it. Keeping the two side by
// side is what makes a counting pass size the lists a filling pass fills.
#pragma once

#include "bounded_array.hpp"

namespace kestrom::detail {

enum class basis_list : uint8_t { first, second };  // list_1, list_2

// Columns 0 to 6 of a row: the edge and its two triangles, plus side first.
struct row_geometry {
    int32_t edge, node_1, node_2;
    int32_t tri_plus, vertex_plus, tri_minus, vertex_minus;
};

// Where the filling routines keep per-call context that every row shares.
struct fill_target {
    region_set &set;
    int32_t source_id;
    int32_t *region_seen;
    int32_t *region_seq;
};

inline int32_t &count_of(region_basis &record, basis_list which) {
    return which == basis_list::first ? record.count_1 : record.count_2;
}

// Counting pass: the count raise of append_basis_row, and nothing else, for
// a number of rows at once (0 included, for a counting routine that works
// out without a branch whether a row exists).
inline void reserve_basis_rows(const call_site &site, region_set &set, int32_t region, basis_list which,
                               int32_t rows) {
    count_of(region_record(site, set, region), which) += rows;
}

inline void reserve_basis_row(const call_site &site, region_set &set, int32_t region, basis_list which) {
    reserve_basis_rows(site, set, region, which, 1);
}

// Which code writes the cells of a row: the one chosen by the list's layout
// (fixed offsets for compact rows, column offsets for any other), or always
// the one for any layout, which the tests and the fuzzer hold the other to.
enum class row_writer : uint8_t { by_layout, any_layout };

// Stores the eleven cells of a row one by one, column 0 first.
template <bool Compact>
inline void store_basis_row(const bounded_array_2 &list, int64_t row, const row_geometry &g,
                            int32_t local_index, int32_t global_index, int32_t source_id,
                            int32_t region_seq) {
    const int32_row<Compact> cells(list, row);
    cells[BASIS_EDGE] = g.edge;
    cells[BASIS_NODE_1] = g.node_1;
    cells[BASIS_NODE_2] = g.node_2;
    cells[BASIS_TRI_PLUS] = g.tri_plus;
    cells[BASIS_VERTEX_PLUS] = g.vertex_plus;
    cells[BASIS_TRI_MINUS] = g.tri_minus;
    cells[BASIS_VERTEX_MINUS] = g.vertex_minus;
    cells[BASIS_LOCAL_INDEX] = local_index;
    cells[BASIS_GLOBAL_INDEX] = global_index;
    cells[BASIS_SOURCE_ID] = source_id;
    cells[BASIS_REGION_SEQ] = region_seq;
}

// Stores the eleven cells of a compact row (cells at fixed offsets): the
// edge, then five cell pairs: the end nodes (columns 1-2), the plus and the
// minus triangle with their free vertices (3-4, 5-6), the local and global
// index (7-8), the source and the sequence number (9-10).
inline void store_compact_basis_row(const bounded_array_2 &list, int64_t row, int32_t edge, cell_pair nodes,
                                    cell_pair plus, cell_pair minus, cell_pair numbers, cell_pair stamp) {
    int32_t *cells = &int32_row<true>(list, row)[BASIS_EDGE];
    cells[BASIS_EDGE] = edge;
    store_cell_pair(cells + BASIS_NODE_1, nodes);
    store_cell_pair(cells + BASIS_TRI_PLUS, plus);
    store_cell_pair(cells + BASIS_TRI_MINUS, minus);
    store_cell_pair(cells + BASIS_LOCAL_INDEX, numbers);
    store_cell_pair(cells + BASIS_SOURCE_ID, stamp);
}

// Raises the list's count, writes the row at the new count, applies the seen
// update of the region and stamps source_id and region_seq. Every value of
// the row is read before the first cell is written: a store through an
// int32_t pointer could otherwise be taken to change the geometry, the
// counts or the sequence numbers, and each would be read again.
template <row_writer Writer = row_writer::by_layout>
inline void append_basis_row(const call_site &site, const fill_target &target, int32_t region,
                             basis_list which, const row_geometry &g, int32_t global_index) {
    region_basis &record = region_record(site, target.set, region);
    int32_t &count = count_of(record, which);
    const bounded_array_2 &list = which == basis_list::first ? record.list_1 : record.list_2;
    count += 1;
    const int64_t row = count;
    KESTROM_CHECK_INDEX(site, which == basis_list::first ? "list_1 (row)" : "list_2 (row)", list.dim[0], row);
    KESTROM_CHECK_INDEX(site, which == basis_list::first ? "list_1 (column 0)" : "list_2 (column 0)",
                        list.dim[1], BASIS_EDGE);
    KESTROM_CHECK_INDEX(site, which == basis_list::first ? "list_1 (column 10)" : "list_2 (column 10)",
                        list.dim[1], BASIS_REGION_SEQ);
    // A list_2 row points at the list_1 row of the same basis function,
    // which is the region's count_1 at this moment for both lists.
    const int32_t local_index = record.count_1;

    KESTROM_CHECK_REGION_NUMBER(site, "region_seen/region_seq", region);
    if (target.region_seen[region] == 0) {
        target.region_seen[region] = 1;
        target.region_seq[region] += 1;
    }
    const row_geometry v = g;
    const int32_t source_id = target.source_id, region_seq = target.region_seq[region];
    if (Writer == row_writer::by_layout && has_compact_rows(list))
        store_basis_row<true>(list, row, v, local_index, global_index, source_id, region_seq);
    else store_basis_row<false>(list, row, v, local_index, global_index, source_id, region_seq);
}

}  // namespace kestrom::detail
