// The split of the triangles among the ranks, on rank 0's side alone: every
// model the program takes from the examples' folder gives each rank within
// 1.05 of an even share of the basis rows, or as near as the rows held by
// whole triangles allow, always the same split. Each rank's rows are counted here by the counting pass
// over the edges the rank owns (those whose lowest-numbered triangle it
// holds), as the run counts them, not taken from the split's weights.
#include "split.hpp"

#include "passes/passes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

namespace prep = kestrom::prep;
namespace detail = kestrom::mpi::detail;

// The highest region any triangle or the model names, plus one.
int32_t region_count(const prep::prepared_mesh &mesh) {
    int32_t last = 0;
    for (const mesh_triangle &t : mesh.triangles) last = std::max({last, t.region_a, t.region_b});
    for (const prep::region_info &r : mesh.regions) last = std::max(last, r.region);
    return last + 1;
}

// Basis rows of every region's two lists that the counting pass gives the
// given edges.
int64_t rows_of(const prep::prepared_mesh &mesh, const std::vector<int32_t> &edges) {
    const int32_t regions = region_count(mesh);
    std::vector<region_basis> lists(static_cast<std::size_t>(regions), region_basis{});
    region_set set{nullptr, {lists.data(), {{0, regions, sizeof(region_basis)}}}, 0};
    kestrom::core::count_pass(mesh.describe(), set, {edges.data(), static_cast<int64_t>(edges.size())},
                              nullptr);
    int64_t rows = 0;
    for (const region_basis &b : lists) rows += int64_t{b.count_1} + b.count_2;
    return rows;
}

// Every part's rows under the split of the triangles into parts: the rows
// of the edges whose first triangle it holds.
std::vector<int64_t> rows_by_part(const prep::prepared_mesh &mesh, const std::vector<int32_t> &rank_of,
                                  int ranks) {
    std::vector<std::vector<int32_t>> edges(static_cast<std::size_t>(ranks));
    for (int64_t e = 1; e <= mesh.edge_count(); ++e) {
        const int32_t *row = &mesh.edges[static_cast<std::size_t>((e - 1) * mesh.edge_columns)];
        if (row[EDGE_TRI_COUNT] >= 1)
            edges[static_cast<std::size_t>(rank_of[static_cast<std::size_t>(row[EDGE_FIRST_TRIANGLE] - 1)])]
                .push_back(static_cast<int32_t>(e));
    }
    std::vector<int64_t> rows;
    for (const auto &own : edges) rows.push_back(rows_of(mesh, own));
    return rows;
}

// Every file of the examples' folder that the program reads as a model.
std::vector<std::string> bundled_models() {
    const std::set<std::string> taken{".msh", ".geo", ".stl", ".bdf", ".nas", ".step", ".brep"};
    std::vector<std::string> models;
    for (const auto &entry : std::filesystem::directory_iterator(std::getenv("KESTROM_EXAMPLE_MODELS")))
        if (taken.count(entry.path().extension().string()) != 0) models.push_back(entry.path().string());
    std::sort(models.begin(), models.end());
    return models;
}

// The fewest rows the heaviest rank can hold when every edge goes to the
// rank of its lowest-numbered triangle: the rows of the heaviest triangle's
// own edges, and the mean rounded up to a multiple of the triangles' rows'
// common divisor.
int64_t fewest_most(const std::vector<int64_t> &weights, int ranks) {
    int64_t heaviest = 0, divisor = 0, total = 0;
    for (const int64_t w : weights) {
        heaviest = std::max(heaviest, w);
        divisor = std::gcd(divisor, w);
        total += w;
    }
    if (divisor == 0) return 0;
    const int64_t shares = (total / divisor + ranks - 1) / ranks;
    return std::max(heaviest, shares * divisor);
}

// Each model on 2 to 4 ranks, as the runs of the tests use, and on more
// ranks, where METIS leaves the few triangles of the STL model unevenly
// split (up to 1.27 of an even share on 6 and 7 ranks, a rank empty on 7
// and 12) and the pass after it must reach the least that rows held by
// whole triangles allow.
TEST(split, every_bundled_model_within_1_05_of_an_even_share_or_as_near_as_it_can_be) {
    const std::vector<std::string> models = bundled_models();
    // The STL's few rows, 16 of its 132 on one triangle and every
    // triangle's a multiple of 4, are the hardest to share out: on 4 ranks
    // no split is better than 36 rows on one rank, 1.09 of the mean.
    ASSERT_NE(
        std::find_if(models.begin(), models.end(),
                     [](const std::string &m) { return m.find("touching_cubes.stl") != std::string::npos; }),
        models.end());
    for (const std::string &path : models) {
        const prep::prepared_mesh mesh = prep::prepare(path, {}, {});
        const int32_t regions = region_count(mesh);
        std::vector<region_basis> scratch(static_cast<std::size_t>(regions), region_basis{});
        region_set set{nullptr, {scratch.data(), {{0, regions, sizeof(region_basis)}}}, 0};
        const std::vector<int64_t> weights = detail::rows_by_triangle(mesh, mesh.describe(), set, scratch);
        // Each triangle's own rows, counted here: every triangle a part
        // of its own.
        std::vector<int32_t> alone(mesh.triangles.size());
        std::iota(alone.begin(), alone.end(), 0);
        const std::vector<int64_t> own = rows_by_part(mesh, alone, static_cast<int>(alone.size()));
        ASSERT_EQ(weights, own);
        const int64_t total = std::accumulate(own.begin(), own.end(), int64_t{0});
        ASSERT_EQ(total, rows_by_part(mesh, std::vector<int32_t>(alone.size(), 0), 1)[0]);
        for (const int ranks : {2, 3, 4, 5, 6, 7, 8, 12}) {
            SCOPED_TRACE(path + " on " + std::to_string(ranks) + " ranks");
            const std::vector<int32_t> rank_of = detail::split_triangles(mesh, weights, ranks);
            EXPECT_EQ(detail::split_triangles(mesh, weights, ranks), rank_of);
            ASSERT_EQ(rank_of.size(), mesh.triangles.size());
            for (const int32_t k : rank_of) ASSERT_TRUE(k >= 0 && k < ranks) << k;
            const std::vector<int64_t> rows = rows_by_part(mesh, rank_of, ranks);
            int64_t sum = 0;
            for (const int64_t r : rows) sum += r;
            ASSERT_EQ(sum, total);
            const int64_t most = *std::max_element(rows.begin(), rows.end());
            const double mean = double(total) / ranks;
            EXPECT_LE(double(most), std::max(1.05 * mean, double(fewest_most(own, ranks))))
                << ::testing::PrintToString(rows);
        }
    }
}

}  // namespace
