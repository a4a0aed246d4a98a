// The Hilbert index and the edge order made from it.
#include "solver_arrays.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

using kestrom::solver::hilbert_index;

// Every cell of the grid has its own index below 8^bits, and cells one
// index apart share a face: the curve never jumps.
TEST(HilbertIndex, VisitsEveryCellOnceStepByStepToAFaceNeighbour) {
    for (int bits = 1; bits <= 4; ++bits) {
        const uint32_t side = 1u << bits;
        std::vector<std::array<uint32_t, 3>> cell_at(std::size_t{side} * side * side, {side, side, side});
        for (uint32_t x = 0; x < side; ++x)
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t z = 0; z < side; ++z) {
                    const uint64_t h = hilbert_index(x, y, z, bits);
                    ASSERT_LT(h, cell_at.size()) << "bits " << bits;
                    ASSERT_EQ(cell_at[h][0], side) << "index " << h << " taken twice, bits " << bits;
                    cell_at[h] = {x, y, z};
                }
        for (std::size_t h = 1; h < cell_at.size(); ++h) {
            int step = 0;
            for (int k = 0; k < 3; ++k)
                step += std::abs(static_cast<int>(cell_at[h][k]) - static_cast<int>(cell_at[h - 1][k]));
            ASSERT_EQ(step, 1) << "from index " << h - 1 << " to " << h << ", bits " << bits;
        }
    }
}

// The order holds every edge once; edges at one midpoint keep their
// number order; a flat model (every midpoint at z = 0) and a single edge
// are ordered too; a node the model lacks is named.
TEST(HilbertEdgeOrder, IsAPermutationOfTheEdges) {
    // Nodes on a 6 x 4 grid in the plane z = 0, tags 10, 20, ...
    std::vector<int64_t> tags;
    std::vector<double> xyz;
    for (int i = 0; i < 24; ++i) {
        tags.push_back(10 * (i + 1));
        xyz.insert(xyz.end(), {static_cast<double>(i % 6), static_cast<double>(i / 6), 0.0});
    }
    const kestrom::solver::node_places nodes(tags.data(), xyz.data(), 24);
    std::vector<int32_t> edges;  // 5 columns: count, two nodes, one unused pair
    for (int i = 0; i + 1 < 24; ++i)
        edges.insert(edges.end(),
                     {2, static_cast<int32_t>(tags[i]), static_cast<int32_t>(tags[i + 1]), 0, 0});
    edges.insert(edges.end(), {2, 20, 10, 0, 0});  // edge 24 has edge 1's midpoint
    const std::vector<int32_t> order = kestrom::solver::hilbert_edge_order(edges.data(), 24, 5, nodes);
    std::vector<int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t e = 1; e <= 24; ++e) EXPECT_EQ(sorted[e - 1], e);
    const auto first = std::find(order.begin(), order.end(), 1);
    ASSERT_NE(first + 1, order.end());
    EXPECT_EQ(first[1], 24) << "edges of one midpoint in number order";

    EXPECT_EQ(kestrom::solver::hilbert_edge_order(edges.data(), 1, 5, nodes), std::vector<int32_t>{1});
    edges[1] = 15;
    EXPECT_THROW(
        {
            try {
                kestrom::solver::hilbert_edge_order(edges.data(), 24, 5, nodes);
            } catch (const std::invalid_argument &e) {
                EXPECT_STREQ(e.what(), "edge 1 names node 15, which the model does not have");
                throw;
            }
        },
        std::invalid_argument);
}

}  // namespace
