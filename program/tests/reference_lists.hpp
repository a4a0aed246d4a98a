// reference_lists.hpp - every region's basis lists, made by calling the four
// exported routines directly over given triangle records and edge table, in
// the plain counting-then-filling protocol. The program's output is checked
// against these, so nothing here shares the program's own pass code.
#pragma once

#include "kestrom.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kestrom::program_tests {

// One row as the program's basis.npy holds it: region, list (1 or 2), then
// the 11 columns of the library's row.
using tagged_row = std::array<int32_t, 2 + BASIS_ROW_COLUMNS>;

struct reference_lists {
    int32_t basis_total = 0;
    std::vector<tagged_row> rows;  // by region, then list, then row
};

// Runs both passes over edges 1..edge_count of a row-major edge table with
// `columns` cells per row, for regions 0..region_count - 1, with basis_total
// starting at `start` and every row's source column `source_id`.
reference_lists run_library(const std::vector<mesh_triangle> &triangles, const std::vector<int32_t> &edges,
                            int64_t edge_count, int64_t columns, int32_t region_count, int32_t start,
                            int32_t source_id);

// The same, over the edges of order (each at most once), in that order.
reference_lists run_library(const std::vector<mesh_triangle> &triangles, const std::vector<int32_t> &edges,
                            int64_t edge_count, int64_t columns, int32_t region_count, int32_t start,
                            int32_t source_id, const std::vector<int32_t> &order);

}  // namespace kestrom::program_tests
