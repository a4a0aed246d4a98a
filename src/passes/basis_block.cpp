#include "passes/basis_block.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

namespace kestrom::core {

int64_t block_rows(const region_basis *records, int64_t count) {
    int64_t rows = 0;
    for (int64_t i = 0; i < count; ++i) rows += int64_t{records[i].count_1} + records[i].count_2;
    return rows;
}

std::vector<block_segment> place_lists(region_basis *records, int64_t count, int32_t first_region,
                                       int32_t *block) {
    const int64_t row_bytes = BLOCK_COLUMNS * static_cast<int64_t>(sizeof(int32_t));
    std::vector<block_segment> segments;
    int64_t next = 0;
    for (int64_t i = 0; i < count; ++i) {
        region_basis &b = records[i];
        int32_t *const counts[2] = {&b.count_1, &b.count_2};
        bounded_array_2 *const lists[2] = {&b.list_1, &b.list_2};
        for (int list = 0; list < 2; ++list) {
            int32_t *first = block + next * BLOCK_COLUMNS;
            *lists[list] =
                bounded_array_2{first + BLOCK_FIRST_BASIS_COLUMN,
                                {{1, *counts[list], row_bytes}, {0, BASIS_ROW_COLUMNS, sizeof(int32_t)}}};
            if (*counts[list] > 0)
                segments.push_back({next, static_cast<int32_t>(first_region + i), list + 1});
            next += *counts[list];
        }
    }
    return segments;
}

namespace {

// Writes the region and list columns of rows [from, to).
void label_range(int32_t *rows, int64_t from, int64_t to, const std::vector<block_segment> &segments) {
    auto s = std::upper_bound(segments.begin(), segments.end(), from,
                              [](int64_t row, const block_segment &x) { return row < x.first_row; });
    --s;
    for (int64_t row = from; row < to; ++row) {
        while (s + 1 != segments.end() && (s + 1)->first_row <= row) ++s;
        rows[row * BLOCK_COLUMNS + BLOCK_REGION] = s->region;
        rows[row * BLOCK_COLUMNS + BLOCK_LIST] = s->list;
    }
}

}  // namespace

void label_block(int32_t *rows, int64_t count, const std::vector<block_segment> &segments) {
    if (count == 0) return;
    const int64_t per_thread = 1 << 20;
    const int64_t threads =
        std::max<int64_t>(1, std::min<int64_t>({count / per_thread, std::thread::hardware_concurrency(), 8}));
    std::vector<std::thread> workers;
    for (int64_t k = 1; k < threads; ++k) {
        const int64_t from = count * k / threads, to = count * (k + 1) / threads;
        try {
            workers.emplace_back(label_range, rows, from, to, std::cref(segments));
        } catch (const std::system_error &) {
            label_range(rows, from, to, segments);
        }
    }
    label_range(rows, 0, count / threads, segments);
    for (std::thread &w : workers) w.join();
}

}  // namespace kestrom::core
