// Every region's basis lists for a prepared mesh, built in one block laid out
// as basis.npy stores them: 13 int32 per row (region, list, then the row's 11
// columns), ordered by region, then list, then row. The filling routines
// write straight into that block through each list's bounds and strides, so
// the rows are never copied.
#pragma once

#include "kestrom/prep.hpp"
#include "passes/basis_block.hpp"
#include "passes/passes.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kestrom::program {

// Columns of a row of the block, as the library's programs lay it out.
enum {
    TABLE_REGION = core::BLOCK_REGION,
    TABLE_LIST = core::BLOCK_LIST,
    TABLE_FIRST_BASIS_COLUMN = core::BLOCK_FIRST_BASIS_COLUMN,
    TABLE_COLUMNS = core::BLOCK_COLUMNS
};

struct region_counts {
    int32_t region;
    int32_t list_1;
    int32_t list_2;
};

struct basis_table {
    int32_t *rows = nullptr;  // row_count rows of TABLE_COLUMNS cells
    int64_t row_count = 0;
    std::unique_ptr<int32_t[]> owned_rows;  // rows, when the table holds them itself
    std::vector<region_counts> counts;      // one per region of the mesh, in its order
    int32_t basis_total = 0;                // after the filling pass
    core::warning_log warnings;             // each edge once per kind, ascending
};

// Where the passes report how far they have got: done out of total edges,
// with done = 0 as each pass starts.
using pass_progress = std::function<void(const char *pass, int64_t done, int64_t total)>;

// Where the block goes: given the number of rows, memory for rows *
// TABLE_COLUMNS int32 that stays valid while the table is used (a mapped
// output file, for instance).
using row_placement = std::function<int32_t *(int64_t rows)>;

// Counting pass, lists placed in the block (on the heap when place is
// empty), filling pass numbering on from start, with source_id in every row;
// both passes take the edges in edge_order (every edge once) when it is
// given, and 1..E otherwise.
// Throws kestrom::prep::model_error, before any row is placed, when a
// triangle names a region below 0, when start is below 0, or when the rows
// would not fit 32-bit counts or could number past 2^31 - 1.
basis_table build_basis_table(const prep::prepared_mesh &mesh, const surface_mesh &records, int32_t start,
                              int32_t source_id, const pass_progress &progress,
                              const row_placement &place = nullptr, const int32_t *edge_order = nullptr);

}  // namespace kestrom::program
