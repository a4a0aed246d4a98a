#include "solver_arrays.hpp"

#include "passes/basis_block.hpp"
#include "kestrom.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kestrom::solver {

namespace {

constexpr int column(int basis_column) { return core::BLOCK_FIRST_BASIS_COLUMN + basis_column; }

// Calls visit(slot of the region, first row of the region, row) for every
// row of the given regions. The block holds each region's rows together, in
// ascending region order, so one walk finds where each region starts.
template <class Visit>
void for_each_region_row(const int32_t *rows, int64_t row_count, const std::vector<int32_t> &regions,
                         Visit &&visit) {
    std::size_t slot = 0;
    int64_t first = 0;
    int32_t current = -1;
    for (int64_t i = 0; i < row_count; ++i) {
        const int32_t region = rows[i * core::BLOCK_COLUMNS + core::BLOCK_REGION];
        if (region != current) {
            current = region;
            first = i;
            slot = static_cast<std::size_t>(std::lower_bound(regions.begin(), regions.end(), region) -
                                            regions.begin());
        }
        if (slot < regions.size() && regions[slot] == region) visit(slot, first, i);
    }
}

int64_t triangle_of(const int32_t *row, int basis_column, int64_t triangle_count, int64_t i) {
    const int32_t t = row[column(basis_column)];
    if (t < 1 || t > triangle_count)
        throw std::invalid_argument("basis row " + std::to_string(i) + " names triangle " +
                                    std::to_string(t) + ", outside 1.." +
                                    std::to_string(triangle_count));
    return t;
}

}  // namespace

incidence_counts count_incidence(const int32_t *rows, int64_t row_count,
                                 const std::vector<int32_t> &regions, int64_t triangle_count) {
    if (!std::is_sorted(regions.begin(), regions.end()) ||
        std::adjacent_find(regions.begin(), regions.end()) != regions.end())
        throw std::invalid_argument("the regions of an incidence must be ascending, each once");
    const int64_t width = triangle_count + 1;
    incidence_counts counts;
    counts.offsets.assign(regions.size() * static_cast<std::size_t>(width), 0);
    int64_t *offsets = counts.offsets.data();
    // Counted one place further on, so that the sums below leave each
    // triangle's first entry at its own place.
    for_each_region_row(rows, row_count, regions, [&](std::size_t slot, int64_t, int64_t i) {
        const int32_t *row = rows + i * core::BLOCK_COLUMNS;
        int64_t *region_offsets = offsets + static_cast<int64_t>(slot) * width;
        ++region_offsets[triangle_of(row, BASIS_TRI_PLUS, triangle_count, i)];
        ++region_offsets[triangle_of(row, BASIS_TRI_MINUS, triangle_count, i)];
    });
    int64_t sum = 0;
    for (int64_t &o : counts.offsets) {
        sum += o;
        o = sum;
    }
    return counts;
}

void fill_incidence(const int32_t *rows, int64_t row_count, const std::vector<int32_t> &regions,
                    int64_t triangle_count, const incidence_counts &counts, int32_t *row_of,
                    int8_t *half_of, int32_t *number_of) {
    const int64_t width = triangle_count + 1;
    // Where the next entry of each triangle goes: its first place, taken
    // from the offsets that end at the triangle before it.
    std::vector<int64_t> next(counts.offsets.size());
    for (std::size_t slot = 0; slot < regions.size(); ++slot) {
        const int64_t *o = counts.offsets.data() + static_cast<int64_t>(slot) * width;
        int64_t *n = next.data() + static_cast<int64_t>(slot) * width;
        n[0] = o[0];
        for (int64_t t = 1; t < width; ++t) n[t] = o[t - 1];
    }
    for_each_region_row(rows, row_count, regions, [&](std::size_t slot, int64_t first, int64_t i) {
        const int32_t *row = rows + i * core::BLOCK_COLUMNS;
        int64_t *n = next.data() + static_cast<int64_t>(slot) * width;
        const int32_t g = row[column(BASIS_GLOBAL_INDEX)];
        const auto local = static_cast<int32_t>(i - first);
        for (const auto &[basis_column, half] : {std::pair{BASIS_TRI_PLUS, int8_t{1}},
                                                 std::pair{BASIS_TRI_MINUS, int8_t{-1}}}) {
            const int64_t at = n[row[column(basis_column)]]++;
            row_of[at] = local;
            half_of[at] = half;
            number_of[at] = g;
        }
    });
}

}  // namespace kestrom::solver
