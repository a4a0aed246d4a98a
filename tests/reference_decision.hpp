// A plain reference of what the four routines decide and write, taken step
// by step from the rules of the basis lists: the two-triangle cases and their
// warnings, the junction ring with its region choice, start rule and
// rotation, the three junction classes, the surface-tag reordering of a ring
// of three, and the rows with their global numbers and sequence numbers.
//
// It shares no code with the library and none of its shortcuts: it reads
// the mesh through plain callbacks, keeps every list as a map, classifies a
// ring by testing every triangle, and is slow on purpose. Tests and the fuzz
// target compare the library's lists with it row by row.
#pragma once

#include "kestrom.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace kestrom_reference {

using row = std::array<int32_t, BASIS_ROW_COLUMNS>;

// The mesh as the reference reads it: a triangle's record by its number, and
// a cell of the edge table by edge number and absolute column.
struct mesh_view {
    std::function<mesh_triangle(int32_t triangle)> triangle;
    std::function<int32_t(int32_t edge, int32_t column)> edge_cell;
};

// One column of the ring table: tri, vertex, region, active.
using ring_column = std::array<int32_t, 4>;

// The ring table of a junction edge after assembly, columns 0..n+2 for the
// edge's tri_count n; empty when n is negative.
std::vector<ring_column> assemble_ring(const mesh_view &mesh, int32_t edge);

enum class junction_kind { none, all_interface, single_region, mixed };

// The class of an assembled ring, tested on every ring triangle.
junction_kind classify(const mesh_view &mesh, const std::vector<ring_column> &ring);

enum class warning { superfluous_metal, redundant_interface };

// What a caller's records hold after a sequence of calls: the counts and
// rows of every (region, list), basis_total, region_seen and region_seq, and
// the warnings given, in order.
struct records {
    std::map<std::pair<int32_t, int>, int32_t> counts;                // (region, list)
    std::map<std::pair<int32_t, int>, std::map<int32_t, row>> lists;  // row number -> row
    int32_t basis_total = 0;
    std::map<int32_t, int32_t> seen, seq;  // by region number from 0
    std::vector<warning> warnings;

    int32_t count(int32_t region, int list) const;
};

// The counting routine that fits the edge's tri_count (2: the two-triangle
// one, anything else: the junction one), applied to `r`.
void count_edge(records &r, const mesh_view &mesh, int32_t edge);

// The filling routine likewise.
void fill_edge(records &r, const mesh_view &mesh, int32_t edge, int32_t source_id);

}  // namespace kestrom_reference
