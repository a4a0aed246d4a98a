#include "solver_arrays.hpp"

#include "shares.hpp"

#include "kestrom.h"
#include "passes/basis_block.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>
#include <string>

namespace kestrom::solver {

void default_numbering(const int32_t *rows, int64_t row_count, int64_t edge_count, int32_t first_number,
                       int32_t last_number, int32_t *to_default, int32_t *from_default) {
    const int64_t numbers = std::max<int64_t>(int64_t{last_number} - first_number + 1, 0);
    // Each number's edge and each edge's lowest number, the rows read on
    // every core: rows of one number give the same edge, and the lowest is
    // taken by exchange.
    constexpr int32_t none = std::numeric_limits<int32_t>::max();
    std::vector<std::atomic<int32_t>> lowest(static_cast<std::size_t>(edge_count) + 1);
    for (std::atomic<int32_t> &l : lowest) l.store(none, std::memory_order_relaxed);
    std::vector<std::atomic<int32_t>> edge_at(static_cast<std::size_t>(numbers));
    std::vector<int64_t> bad(detail::max_shares, -1);
    detail::for_each_share(row_count, int64_t{1} << 16, [&](int64_t share, int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const int32_t *row = rows + i * core::BLOCK_COLUMNS + core::BLOCK_FIRST_BASIS_COLUMN;
            const int32_t edge = row[BASIS_EDGE], g = row[BASIS_GLOBAL_INDEX];
            if (edge < 1 || edge > edge_count || g < first_number || g > last_number) {
                bad[static_cast<std::size_t>(share)] = i;
                return;
            }
            edge_at[static_cast<std::size_t>(g - first_number)].store(edge, std::memory_order_relaxed);
            std::atomic<int32_t> &low = lowest[static_cast<std::size_t>(edge)];
            int32_t seen = low.load(std::memory_order_relaxed);
            while (g < seen && !low.compare_exchange_weak(seen, g, std::memory_order_relaxed)) {
            }
        }
    });
    for (const int64_t i : bad) {
        if (i < 0) continue;
        const int32_t *row = rows + i * core::BLOCK_COLUMNS + core::BLOCK_FIRST_BASIS_COLUMN;
        throw std::invalid_argument("basis row " + std::to_string(i) + " has edge " +
                                    std::to_string(row[BASIS_EDGE]) + " and global number " +
                                    std::to_string(row[BASIS_GLOBAL_INDEX]) + ", outside 1.." +
                                    std::to_string(edge_count) + " and " + std::to_string(first_number) +
                                    ".." + std::to_string(last_number));
    }
    auto edge_of = [&](int64_t i) {
        return edge_at[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
    };
    auto lowest_of = [&](int32_t e) {
        return lowest[static_cast<std::size_t>(e)].load(std::memory_order_relaxed);
    };
    // The default numbers of an edge start after those of every edge below it.
    std::vector<int64_t> before(static_cast<std::size_t>(edge_count) + 2, 0);
    for (int64_t g = 0; g < numbers; ++g) ++before[static_cast<std::size_t>(edge_of(g)) + 1];
    for (std::size_t e = 1; e < before.size(); ++e) before[e] += before[e - 1];
    for (int64_t i = 0; i < numbers; ++i) {
        const int32_t edge = edge_of(i);
        const int32_t g = static_cast<int32_t>(first_number + i);
        if (edge == 0) throw std::invalid_argument("global number " + std::to_string(g) + " has no row");
        const auto d = static_cast<int32_t>(first_number + before[static_cast<std::size_t>(edge)] +
                                            (g - lowest_of(edge)));
        to_default[i] = d;
        from_default[d - first_number] = g;
    }
}

}  // namespace kestrom::solver
