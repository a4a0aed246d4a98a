#include "solver_arrays.hpp"

#include "passes/basis_block.hpp"
#include "kestrom.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace kestrom::solver {

void default_numbering(const int32_t *rows, int64_t row_count, int64_t edge_count,
                       int32_t first_number, int32_t last_number, int32_t *to_default,
                       int32_t *from_default) {
    const int64_t numbers = std::max<int64_t>(int64_t{last_number} - first_number + 1, 0);
    // Each edge's lowest number and how many it has; an edge's numbers come
    // one after the other in either order.
    constexpr int32_t none = std::numeric_limits<int32_t>::max();
    std::vector<int32_t> lowest(static_cast<std::size_t>(edge_count) + 1, none);
    std::vector<int32_t> edge_of(static_cast<std::size_t>(numbers), 0);
    for (int64_t i = 0; i < row_count; ++i) {
        const int32_t *row = rows + i * core::BLOCK_COLUMNS + core::BLOCK_FIRST_BASIS_COLUMN;
        const int32_t edge = row[BASIS_EDGE], g = row[BASIS_GLOBAL_INDEX];
        if (edge < 1 || edge > edge_count || g < first_number || g > last_number)
            throw std::invalid_argument("basis row " + std::to_string(i) + " has edge " +
                                        std::to_string(edge) + " and global number " +
                                        std::to_string(g) + ", outside 1.." +
                                        std::to_string(edge_count) + " and " +
                                        std::to_string(first_number) + ".." +
                                        std::to_string(last_number));
        edge_of[static_cast<std::size_t>(g - first_number)] = edge;
        lowest[static_cast<std::size_t>(edge)] = std::min(lowest[static_cast<std::size_t>(edge)], g);
    }
    // The default numbers of an edge start after those of every edge below it.
    std::vector<int64_t> before(static_cast<std::size_t>(edge_count) + 2, 0);
    for (int64_t g = 0; g < numbers; ++g) ++before[static_cast<std::size_t>(edge_of[static_cast<std::size_t>(g)]) + 1];
    for (std::size_t e = 1; e < before.size(); ++e) before[e] += before[e - 1];
    for (int64_t i = 0; i < numbers; ++i) {
        const int32_t edge = edge_of[static_cast<std::size_t>(i)];
        const int32_t g = static_cast<int32_t>(first_number + i);
        if (edge == 0) throw std::invalid_argument("global number " + std::to_string(g) + " has no row");
        const auto d = static_cast<int32_t>(first_number + before[static_cast<std::size_t>(edge)] +
                                            (g - lowest[static_cast<std::size_t>(edge)]));
        to_default[i] = d;
        from_default[d - first_number] = g;
    }
}

}  // namespace kestrom::solver
