#include "solver_arrays.hpp"

#include "kestrom.h"
#include "passes/basis_block.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kestrom::solver {

namespace {

constexpr int column(int basis_column) { return core::BLOCK_FIRST_BASIS_COLUMN + basis_column; }

[[noreturn]] void missing_node(int32_t tag, int64_t row) {
    throw std::invalid_argument("basis row " + std::to_string(row) + " names node " + std::to_string(tag) +
                                ", which the model does not have");
}

// The refusal out of line, so that the lookup itself is inlined in the
// loop over the rows.
inline const double *node_of(const node_places &nodes, int32_t tag, int64_t row) {
    const double *at = nodes.find(tag);
    if (!at) missing_node(tag, row);
    return at;
}

double distance(const double *a, const double *b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

void unknown_places(const int32_t *rows, int64_t row_count, int32_t first_number, int32_t last_number,
                    const node_places &nodes, double *out) {
    const int64_t numbers = int64_t{last_number} - first_number + 1;
    std::fill(out, out + 4 * std::max<int64_t>(numbers, 0), 0.0);
    for (int64_t i = 0; i < row_count; ++i) {
        const int32_t *row = rows + i * core::BLOCK_COLUMNS;
        const int32_t g = row[column(BASIS_GLOBAL_INDEX)];
        if (g < first_number || g > last_number)
            throw std::invalid_argument("basis row " + std::to_string(i) + " has global number " +
                                        std::to_string(g) + ", outside " + std::to_string(first_number) +
                                        ".." + std::to_string(last_number));
        const double *a = node_of(nodes, row[column(BASIS_NODE_1)], i);
        const double *b = node_of(nodes, row[column(BASIS_NODE_2)], i);
        double *place = out + 4 * (int64_t{g} - first_number);
        for (int k = 0; k < 3; ++k) place[k] = 0.5 * (a[k] + b[k]);
        // The triangles' other vertices are the edge's own two nodes, half
        // the edge's length from its midpoint.
        const double radius = std::max({0.5 * distance(a, b),
                                        distance(place, node_of(nodes, row[column(BASIS_VERTEX_PLUS)], i)),
                                        distance(place, node_of(nodes, row[column(BASIS_VERTEX_MINUS)], i))});
        place[3] = std::max(place[3], radius);
    }
}

}  // namespace kestrom::solver
