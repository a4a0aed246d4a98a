#include "solver_arrays.hpp"

#include "shares.hpp"

#include "kestrom.h"
#include "passes/basis_block.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kestrom::solver {

namespace {

constexpr int column(int basis_column) { return core::BLOCK_FIRST_BASIS_COLUMN + basis_column; }

// The rows of each given region: the block holds each region's rows
// together, in ascending region order, so each region's first and last
// are found by bisection. Slot i holds regions[i]'s [first, last).
std::vector<std::pair<int64_t, int64_t>> region_spans(const int32_t *rows, int64_t row_count,
                                                      const std::vector<int32_t> &regions) {
    auto first_row_of = [&](int64_t region) {
        int64_t lo = 0, hi = row_count;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (rows[mid * core::BLOCK_COLUMNS + core::BLOCK_REGION] < region) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    };
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const int32_t region : regions)
        spans.emplace_back(first_row_of(region), first_row_of(int64_t{region} + 1));
    return spans;
}

// Calls visit(slot, first row of the region, row) for every row of every
// given region, the regions spread over the cores (one region's rows on one
// thread, in order); visit must not throw. Returns the first row that
// visit refused (by returning false), or -1.
template <class Visit>
int64_t for_each_region_row(const int32_t *rows, int64_t row_count, const std::vector<int32_t> &regions,
                            Visit &&visit) {
    const std::vector<std::pair<int64_t, int64_t>> spans = region_spans(rows, row_count, regions);
    std::vector<int64_t> refused(regions.size(), -1);
    const auto slots = static_cast<int64_t>(regions.size());
    detail::for_each_share(slots, 2, [&](int64_t, int64_t first_slot, int64_t last_slot) {
        for (int64_t slot = first_slot; slot < last_slot; ++slot) {
            const auto [first, last] = spans[static_cast<std::size_t>(slot)];
            for (int64_t i = first; i < last; ++i)
                if (!visit(static_cast<std::size_t>(slot), first, i)) {
                    refused[static_cast<std::size_t>(slot)] = i;
                    break;
                }
        }
    });
    for (const int64_t i : refused)
        if (i >= 0) return i;
    return -1;
}

}  // namespace

incidence_counts count_incidence(const int32_t *rows, int64_t row_count, const std::vector<int32_t> &regions,
                                 int64_t triangle_count) {
    if (!std::is_sorted(regions.begin(), regions.end()) ||
        std::adjacent_find(regions.begin(), regions.end()) != regions.end())
        throw std::invalid_argument("the regions of an incidence must be ascending, each once");
    const int64_t width = triangle_count + 1;
    incidence_counts counts;
    counts.offsets.assign(regions.size() * static_cast<std::size_t>(width), 0);
    int64_t *offsets = counts.offsets.data();
    // Counted one place further on, so that the sums below leave each
    // triangle's first entry at its own place.
    const int64_t bad =
        for_each_region_row(rows, row_count, regions, [&](std::size_t slot, int64_t, int64_t i) {
            const int32_t *row = rows + i * core::BLOCK_COLUMNS;
            const int32_t plus = row[column(BASIS_TRI_PLUS)], minus = row[column(BASIS_TRI_MINUS)];
            if (plus < 1 || plus > triangle_count || minus < 1 || minus > triangle_count) return false;
            int64_t *region_offsets = offsets + static_cast<int64_t>(slot) * width;
            ++region_offsets[plus];
            ++region_offsets[minus];
            return true;
        });
    if (bad >= 0) {
        const int32_t *row = rows + bad * core::BLOCK_COLUMNS;
        const int32_t plus = row[column(BASIS_TRI_PLUS)];
        throw std::invalid_argument(
            "basis row " + std::to_string(bad) + " names triangle " +
            std::to_string(plus < 1 || plus > triangle_count ? plus : row[column(BASIS_TRI_MINUS)]) +
            ", outside 1.." + std::to_string(triangle_count));
    }
    int64_t sum = 0;
    for (int64_t &o : counts.offsets) {
        sum += o;
        o = sum;
    }
    return counts;
}

void fill_incidence(const int32_t *rows, int64_t row_count, const std::vector<int32_t> &regions,
                    int64_t triangle_count, const incidence_counts &counts, int32_t *row_of, int8_t *half_of,
                    int32_t *number_of) {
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
        for (const auto &[basis_column, half] :
             {std::pair{BASIS_TRI_PLUS, int8_t{1}}, std::pair{BASIS_TRI_MINUS, int8_t{-1}}}) {
            const int64_t at = n[row[column(basis_column)]]++;
            row_of[at] = local;
            half_of[at] = half;
            number_of[at] = g;
        }
        return true;
    });
}

}  // namespace kestrom::solver
