// The enumeration across ranks against one run of the four routines over
// the same edges in the ranks' order. Run under mpirun on 1 to 4 ranks:
// every rank takes part in each run, the ranks' results are gathered on
// rank 0, and only rank 0 judges them (a rank that stopped at a failed
// assertion would leave the others waiting in a collective call).
#include "kestrom/mpi.hpp"

#include "reference_lists.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

using kestrom::mpi::rank_part;
using kestrom::program_tests::run_library;

int world_rank() {
    int r = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &r);
    return r;
}

int world_size() {
    int n = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &n);
    return n;
}

// Every rank's v, on rank 0 (empty elsewhere).
template <class T>
std::vector<std::vector<T>> gather(const std::vector<T> &v) {
    const int ranks = world_size();
    const int bytes = static_cast<int>(v.size() * sizeof(T));
    std::vector<int> sizes(static_cast<std::size_t>(ranks)), offsets(sizes.size(), 0);
    MPI_Gather(&bytes, 1, MPI_INT, sizes.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    for (std::size_t k = 1; k < sizes.size(); ++k) offsets[k] = offsets[k - 1] + sizes[k - 1];
    std::vector<char> all(static_cast<std::size_t>(offsets.back() + sizes.back()));
    MPI_Gatherv(v.data(), bytes, MPI_BYTE, all.data(), sizes.data(), offsets.data(), MPI_BYTE, 0,
                MPI_COMM_WORLD);
    std::vector<std::vector<T>> out;
    if (world_rank() != 0) return out;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const T *first = reinterpret_cast<const T *>(all.data() + offsets[k]);
        out.emplace_back(first, first + sizes[k] / static_cast<int>(sizeof(T)));
    }
    return out;
}

std::string model_path(const std::string &name) {
    const char *examples = std::getenv("KESTROM_EXAMPLE_MODELS");
    const char *tests = std::getenv("KESTROM_TEST_MODELS");
    const bool ours = name == "nested_sphere" || name == "named_lids";
    // A name with its file's ending is not a .msh.
    return std::string(ours ? tests : examples) + "/" + name +
           (name.find('.') == std::string::npos ? ".msh" : "");
}

constexpr int32_t start = 7, source_id = 3;

// What every rank's part says, gathered on rank 0.
struct gathered {
    std::vector<std::vector<int32_t>> own_triangles, edges, rows, row_ranks, triangles, triangle_ranks;
    std::vector<std::vector<mesh_triangle>> records;
    std::vector<std::vector<int32_t>> numbers;  // first_number, number_count, basis_total
};

// Every rank's part of one run with opts, gathered on every rank.
gathered run_with(const std::string &path, const kestrom::mpi::options &opts) {
    const rank_part p = kestrom::mpi::enumerate(MPI_COMM_WORLD, path, opts);
    std::vector<int32_t> row_ranks;
    for (const auto &r : p.row_ranks) row_ranks.insert(row_ranks.end(), r.begin(), r.end());
    gathered g;
    g.own_triangles = gather(p.own_triangles);
    g.edges = gather(p.edges);
    g.rows = gather(p.rows);
    g.row_ranks = gather(row_ranks);
    g.triangles = gather(p.triangles);
    g.triangle_ranks = gather(p.triangle_ranks);
    g.records = gather(p.triangle_records);
    g.numbers = gather(std::vector<int32_t>{p.first_number, p.number_count, p.basis_total});
    return g;
}

gathered run(const std::string &path, const std::vector<int32_t> &triangle_rank = {}) {
    kestrom::mpi::options opts;
    opts.start = start;
    opts.source_id = source_id;
    opts.triangle_rank = triangle_rank;
    return run_with(path, opts);
}

// Everything the ranks' parts must be, judged on rank 0 against the
// preparation of the whole model and one run of the routines over the
// ranks' edges in rank order.
void judge(const std::string &path, const gathered &g, bool balanced) {
    const kestrom::prep::prepared_mesh mesh = kestrom::prep::prepare(path, {}, {});
    const auto ranks = static_cast<int32_t>(g.edges.size());
    const auto triangles = static_cast<int32_t>(mesh.triangles.size());

    // Every triangle on exactly one rank; every edge on the rank of its
    // lowest-numbered triangle, each rank's in ascending order.
    std::vector<int32_t> owner(static_cast<std::size_t>(triangles), -1);
    for (int32_t k = 0; k < ranks; ++k)
        for (int32_t t : g.own_triangles[k]) {
            ASSERT_EQ(owner[t - 1], -1) << "triangle " << t << " on two ranks";
            owner[t - 1] = k;
        }
    ASSERT_EQ(std::count(owner.begin(), owner.end(), -1), 0);
    std::vector<int32_t> order;
    for (int32_t k = 0; k < ranks; ++k) {
        EXPECT_TRUE(std::is_sorted(g.edges[k].begin(), g.edges[k].end()));
        for (int32_t e : g.edges[k]) {
            const int32_t lowest = mesh.edges[(e - 1) * mesh.edge_columns + EDGE_FIRST_TRIANGLE];
            EXPECT_EQ(owner[lowest - 1], k) << "edge " << e;
        }
        order.insert(order.end(), g.edges[k].begin(), g.edges[k].end());
    }
    std::vector<int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted.size(), static_cast<std::size_t>(mesh.edge_count()));
    for (std::size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], int32_t(i + 1));

    // The rows, region by region and list by list in rank order, against
    // one run over the same edges in the same order, bit for bit.
    int32_t regions = 0;
    for (const mesh_triangle &t : mesh.triangles) regions = std::max({regions, t.region_a, t.region_b});
    for (const auto &r : mesh.regions) regions = std::max(regions, r.region);
    const auto reference = run_library(mesh.triangles, mesh.edges, mesh.edge_count(), mesh.edge_columns,
                                       regions + 1, start, source_id, order);
    std::map<std::pair<int32_t, int32_t>, std::vector<kestrom::program_tests::tagged_row>> joined;
    for (int32_t k = 0; k < ranks; ++k)
        for (std::size_t i = 0; i < g.rows[k].size(); i += 13) {
            kestrom::program_tests::tagged_row row;
            std::copy(&g.rows[k][i], &g.rows[k][i] + 13, row.begin());
            joined[{row[0], row[1]}].push_back(row);
        }
    std::vector<kestrom::program_tests::tagged_row> concatenated;
    for (const auto &list : joined)
        concatenated.insert(concatenated.end(), list.second.begin(), list.second.end());
    ASSERT_EQ(concatenated.size(), reference.rows.size());
    for (std::size_t i = 0; i < concatenated.size(); ++i)
        ASSERT_EQ(concatenated[i], reference.rows[i]) << "row " << i << " of the joined lists";

    // Every global number on one rank only, the ranks' ranges back to back.
    int32_t next = start + 1;
    for (int32_t k = 0; k < ranks; ++k) {
        const int32_t first = g.numbers[k][0], count = g.numbers[k][1];
        EXPECT_EQ(g.numbers[k][2], reference.basis_total);
        EXPECT_EQ(first, next) << "rank " << k;
        next = first + count;
        std::set<int32_t> seen;
        for (std::size_t i = 0; i < g.rows[k].size(); i += 13) {
            const int32_t number = g.rows[k][i + 2 + BASIS_GLOBAL_INDEX];
            EXPECT_TRUE(number >= first && number < first + count) << number << " on rank " << k;
            seen.insert(number);
        }
        EXPECT_EQ(static_cast<int32_t>(seen.size()), count) << "rank " << k;
    }
    EXPECT_EQ(next - 1, reference.basis_total);

    // Each row's triangles' ranks; the triangles every rank's rows name,
    // with their records.
    for (int32_t k = 0; k < ranks; ++k) {
        std::set<int32_t> named;
        for (std::size_t i = 0, j = 0; i < g.rows[k].size(); i += 13, j += 2) {
            const int32_t plus = g.rows[k][i + 2 + BASIS_TRI_PLUS],
                          minus = g.rows[k][i + 2 + BASIS_TRI_MINUS];
            EXPECT_EQ(g.row_ranks[k][j], owner[plus - 1]);
            EXPECT_EQ(g.row_ranks[k][j + 1], owner[minus - 1]);
            named.insert({plus, minus});
        }
        ASSERT_EQ(g.triangles[k], std::vector<int32_t>(named.begin(), named.end())) << "rank " << k;
        for (std::size_t i = 0; i < g.triangles[k].size(); ++i) {
            const int32_t t = g.triangles[k][i];
            EXPECT_EQ(g.triangle_ranks[k][i], owner[t - 1]);
            EXPECT_EQ(0, std::memcmp(&g.records[k][i], &mesh.triangles[t - 1], sizeof(mesh_triangle)));
        }
    }

    if (balanced && ranks > 1) {
        const double mean = double(reference.rows.size()) / ranks;
        for (int32_t k = 0; k < ranks; ++k)
            EXPECT_LE(double(g.rows[k].size() / 13), 1.05 * mean) << "rank " << k << " of " << ranks;
    }
}

class every_model : public ::testing::TestWithParam<const char *> {};

TEST_P(every_model, ranks_lists_joined_are_one_runs_lists) {
    const std::string path = model_path(GetParam());
    const gathered g = run(path);
    // The STL's rows, a multiple of 4 on every triangle, cannot be split
    // within 1.05 on 4 ranks; the split's own test holds it to the best
    // split there is.
    if (world_rank() == 0) judge(path, g, path.find(".stl") == std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(models, every_model,
                         ::testing::Values("combined", "dielectric_sphere", "metal_cube", "metal_t_junction",
                                           "plate_through_cube", "two_cubes", "touching_cubes.stl",
                                           "nested_sphere", "named_lids"));

// The triangles of every junction edge dealt round the ranks, the k-th of
// its ring to rank k mod P, so that each junction is cut across as many
// ranks as it has triangles (up to P); the rest by surface.
TEST(junctions, cut_across_three_ranks_and_more) {
    const std::string path = model_path("combined");
    const int ranks = world_size();
    std::vector<int32_t> rank_of;
    int cut_across_three = 0;
    if (world_rank() == 0) {
        const kestrom::prep::prepared_mesh mesh = kestrom::prep::prepare(path, {}, {});
        rank_of.assign(mesh.triangles.size(), -1);
        for (int64_t e = 0; e < mesh.edge_count(); ++e) {
            const int32_t *row = &mesh.edges[e * mesh.edge_columns];
            for (int32_t k = 0; row[0] > 2 && k < row[0]; ++k)
                if (rank_of[row[3 + 2 * k] - 1] < 0) rank_of[row[3 + 2 * k] - 1] = k % ranks;
        }
        for (std::size_t t = 0; t < rank_of.size(); ++t)
            if (rank_of[t] < 0) rank_of[t] = mesh.triangles[t].surface_tag % ranks;
        for (int64_t e = 0; e < mesh.edge_count(); ++e) {
            const int32_t *row = &mesh.edges[e * mesh.edge_columns];
            std::set<int32_t> on;
            for (int32_t k = 0; k < row[0]; ++k) on.insert(rank_of[row[3 + 2 * k] - 1]);
            cut_across_three += on.size() >= 3;
        }
        if (ranks >= 3) {
            EXPECT_GT(cut_across_three, 0);
        }
    }
    const gathered g = run(path, rank_of);
    if (world_rank() == 0) judge(path, g, false);
}

// Ranks without a triangle take part in every step and hold nothing: all
// on the last rank, then all on rank 0.
TEST(splits, ranks_left_empty_hold_nothing) {
    const std::string path = model_path("two_cubes");
    for (const int holder : {world_size() - 1, 0}) {
        std::vector<int32_t> rank_of;
        if (world_rank() == 0) rank_of.assign(kestrom::prep::prepare(path, {}, {}).triangles.size(), holder);
        const gathered g = run(path, rank_of);
        if (world_rank() != 0) continue;
        judge(path, g, false);
        for (int k = 0; k < world_size(); ++k)
            if (k != holder) {
                EXPECT_TRUE(g.rows[k].empty() && g.edges[k].empty()) << "rank " << k;
            }
    }
}

// Rank 0 reads the model: its failure stops every rank with its reason, and
// the path the other ranks give is not read.
TEST(failure, rank_0_missing_its_file_stops_every_rank) {
    const std::string good = model_path("metal_cube"), missing = good + ".missing";
    try {
        kestrom::mpi::enumerate(MPI_COMM_WORLD, world_rank() == 0 ? missing : good, {});
        ADD_FAILURE() << "no failure";
    } catch (const kestrom::mpi::run_error &e) {
        EXPECT_EQ(e.rank(), 0);
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

TEST(failure, the_other_ranks_path_is_not_read) {
    const std::string good = model_path("metal_cube");
    const kestrom::mpi::rank_part part =
        kestrom::mpi::enumerate(MPI_COMM_WORLD, world_rank() == 0 ? good : good + ".missing", {});
    EXPECT_GT(part.basis_total, 0);
}

TEST(failure, a_split_naming_no_rank_stops_every_rank) {
    kestrom::mpi::options opts;
    opts.triangle_rank = {0, 1, 2};
    try {
        kestrom::mpi::enumerate(MPI_COMM_WORLD, model_path("metal_cube"), opts);
        ADD_FAILURE() << "no failure";
    } catch (const kestrom::mpi::run_error &e) {
        EXPECT_EQ(e.rank(), 0);
        EXPECT_NE(std::string(e.what()).find("triangle_rank has 3 entries"), std::string::npos) << e.what();
    }
}

// Gmsh's split of a model into parts part files, made by rank 0 in a
// fresh folder: the path the run takes (part.msh, beside part_1.msh ...).
// Gmsh writes no part file for one part, only part.msh, the whole mesh.
class split_files {
public:
    // mesh: "-2" for a model Gmsh meshes first.
    split_files(const std::string &model, int parts, const std::string &mesh = "-0") {
        std::string folder;
        if (world_rank() == 0) {
            std::string name = (std::filesystem::temp_directory_path() / "kestrom-parts-XXXXXX").string();
            if (::mkdtemp(name.data()) != nullptr) folder = name;
            const std::string command = "gmsh '" + model + "' " + mesh + " -part " + std::to_string(parts) +
                                        " -part_split -format msh41 -o '" + folder + "/part.msh' > /dev/null 2>&1";
            if (folder.empty() || std::system(command.c_str()) != 0) folder.clear();
        }
        int length = static_cast<int>(folder.size());
        MPI_Bcast(&length, 1, MPI_INT, 0, MPI_COMM_WORLD);
        folder.resize(static_cast<std::size_t>(length));
        MPI_Bcast(folder.data(), length, MPI_CHAR, 0, MPI_COMM_WORLD);
        folder_ = folder;
    }
    ~split_files() {
        MPI_Barrier(MPI_COMM_WORLD);
        if (world_rank() == 0 && !folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    bool made() const { return !folder_.empty(); }
    std::string path() const { return folder_ + "/part.msh"; }
    std::string part(int k) const { return folder_ + "/part_" + std::to_string(k) + ".msh"; }

private:
    std::string folder_;
};

gathered run_parts(const std::string &path) {
    kestrom::mpi::options opts;
    opts.start = start;
    opts.source_id = source_id;
    opts.part_files = true;
    return run_with(path, opts);
}

// Each rank reads its own part of Gmsh's split; the ranks' lists joined
// are one run's over the whole mesh, taking the edges in the ranks' order.
// (A surface mesh has no part files: Gmsh splits only its own meshes.)
TEST_P(every_model, part_files_read_per_rank_give_one_runs_lists) {
    const std::string path = model_path(GetParam());
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".msh") != 0) GTEST_SKIP() << "not a .msh";
    const split_files split(path, world_size());
    ASSERT_TRUE(split.made());
    const gathered g = run_parts(split.path());
    if (world_rank() == 0) judge(path, g, false);
}

// The part-file run stops on every rank, naming the rank and the reason:
// expected must be in the reason; rank -1 for any rank.
void expect_refused(const std::string &path, int rank, const std::string &expected) {
    try {
        run_parts(path);
        ADD_FAILURE() << "no failure";
    } catch (const kestrom::mpi::run_error &e) {
        if (rank >= 0) {
            EXPECT_EQ(e.rank(), rank);
        }
        EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
}

TEST(part_files, a_missing_or_damaged_part_stops_every_rank) {
    const int last = world_size();
    const split_files split(model_path("two_cubes"), std::max(last, 2));
    ASSERT_TRUE(split.made());
    if (last == 1) {
        // Two parts for one rank: the second is one too many.
        expect_refused(split.path(), 0, "more parts than the 1 ranks");
        return;
    }
    const std::string file = split.part(last);
    MPI_Barrier(MPI_COMM_WORLD);
    if (world_rank() == 0) std::rename(file.c_str(), (file + ".away").c_str());
    MPI_Barrier(MPI_COMM_WORLD);
    expect_refused(split.path(), last - 1, file + " is missing");
    if (world_rank() == 0) {
        std::FILE *f = std::fopen(file.c_str(), "w");
        std::fputs("$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 2\n", f);
        std::fclose(f);
    }
    MPI_Barrier(MPI_COMM_WORLD);
    expect_refused(split.path(), last - 1, file);
    // Another split's file in its place: of the whole mesh, not a part.
    if (world_rank() == 0) std::system(("cp '" + model_path("two_cubes") + "' '" + file + "'").c_str());
    MPI_Barrier(MPI_COMM_WORLD);
    expect_refused(split.path(), last - 1, "is not a part of a partitioned mesh");
}

// Surfaces that cross or lie on one another away from shared nodes are
// refused as one run over the whole mesh refuses them, wherever the split
// puts their triangles.
TEST(part_files, surfaces_crossing_or_lying_on_one_another_are_refused) {
    const std::string data = std::string(std::getenv("KESTROM_TEST_MODELS")) + "/../data/";
    const struct {
        const char *model, *reason;
    } cases[] = {{"overlapping_boxes", "cross one another away from shared nodes"},
                 {"patch_on_substrate", "lie on one another over part of a face"}};
    for (const auto &c : cases) {
        const split_files split(data + c.model + ".geo", world_size(), "-2");
        ASSERT_TRUE(split.made());
        expect_refused(split.path(), -1, c.reason);
    }
}

TEST(part_files, a_split_into_more_parts_than_ranks_is_refused) {
    const split_files split(model_path("metal_cube"), world_size() + 1);
    ASSERT_TRUE(split.made());
    expect_refused(split.path(), 0, "more parts than the " + std::to_string(world_size()) + " ranks");
}

}  // namespace

int main(int argc, char **argv) {
    MPI_Init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Only rank 0's report is shown; every rank's failures count.
    if (world_rank() != 0) {
        auto &listeners = ::testing::UnitTest::GetInstance()->listeners();
        delete listeners.Release(listeners.default_result_printer());
    }
    int failed = RUN_ALL_TESTS(), any = 0;
    MPI_Allreduce(&failed, &any, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    MPI_Finalize();
    return any;
}
