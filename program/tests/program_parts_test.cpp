// The program's parts on small hand-built meshes: the basis block against the
// library's own protocol, the warnings in words, the .npy header, and the
// output folder's all-or-nothing replacement.
#include "basis_table.hpp"
#include "npy.hpp"
#include "output_dir.hpp"
#include "progress.hpp"
#include "summary.hpp"
#include "view.hpp"
#include "warning_report.hpp"

#include "kestrom.hpp"
#include "passes/passes.hpp"
#include "passes/region_span.hpp"

#include <gmsh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using kestrom::prep::prepared_mesh;

namespace {

// A mesh from its triangle records and edge rows (cells from column 0,
// padded with zeros); node coordinates are not needed by the passes.
prepared_mesh make_mesh(std::vector<mesh_triangle> triangles, std::vector<std::vector<int32_t>> rows,
                        std::vector<kestrom::prep::region_info> regions) {
    prepared_mesh m;
    m.triangles = std::move(triangles);
    std::size_t columns = 3;
    for (const auto &r : rows) columns = std::max(columns, r.size());
    m.edge_columns = static_cast<int32_t>(columns);
    for (auto &r : rows) {
        r.resize(columns, 0);
        m.edges.insert(m.edges.end(), r.begin(), r.end());
    }
    m.regions = std::move(regions);
    return m;
}

surface_mesh records_of(const prepared_mesh &m) {
    return {
        kestrom::describe(m.triangles.data(), 1, static_cast<int64_t>(m.triangles.size())),
        kestrom::describe(m.edges.data(), 1, m.edge_count(), 0, m.edge_columns, kestrom::order::row_major)};
}

// A dielectric tetrahedron (region 2) in free space (region 1) with a metal
// fin on its edge 1-2: five two-triangle edges and one mixed junction.
prepared_mesh tetrahedron_with_fin() {
    return make_mesh({{10, 2, 1, 1, 1, 1},
                      {10, 2, 1, 1, 1, 1},
                      {10, 2, 1, 1, 1, 1},
                      {10, 2, 1, 1, 1, 1},
                      {20, 1, 1, 0, 1, 1}},
                     {{3, 1, 2, 1, 3, 5, 5, 2, 4},
                      {2, 1, 3, 1, 2, 3, 4},
                      {2, 1, 4, 2, 2, 3, 3},
                      {2, 2, 3, 1, 1, 4, 4},
                      {2, 2, 4, 2, 1, 4, 3},
                      {2, 3, 4, 3, 1, 4, 2}},
                     {{0, "", false}, {1, "air", false}, {2, "glass", false}});
}

}  // namespace

// The block holds exactly the rows the library's protocol writes, in the
// order region, list, row, whatever the start and the source.
TEST(basis_table, rows_are_the_protocols_rows_in_region_list_row_order) {
    const prepared_mesh mesh = tetrahedron_with_fin();
    const surface_mesh records = records_of(mesh);
    for (const auto &[start, source] : {std::pair{0, 1}, std::pair{1000, 7}}) {
        const kestrom::program::basis_table table =
            kestrom::program::build_basis_table(mesh, records, start, source, nullptr);

        kestrom::basis_lists expected(0, 2);
        std::vector<int32_t> edges(static_cast<std::size_t>(mesh.edge_count()));
        std::iota(edges.begin(), edges.end(), 1);
        expected.build(records, edges, source, start);

        EXPECT_EQ(table.basis_total, expected.set().basis_total);
        int64_t at = 0;
        for (int32_t region = 0; region <= 2; ++region) {
            EXPECT_EQ(table.counts[static_cast<std::size_t>(region)].list_1, expected.count(region, 1));
            EXPECT_EQ(table.counts[static_cast<std::size_t>(region)].list_2, expected.count(region, 2));
            for (int list = 1; list <= 2; ++list)
                for (int32_t row = 1; row <= expected.count(region, list); ++row, ++at) {
                    ASSERT_LT(at, table.row_count);
                    const int32_t *got = table.rows + at * kestrom::program::TABLE_COLUMNS;
                    EXPECT_EQ(got[0], region);
                    EXPECT_EQ(got[1], list);
                    const basis_row &want = expected.row(region, list, row);
                    EXPECT_EQ(0, std::memcmp(got + 2, &want, sizeof want))
                        << "region " << region << " list " << list << " row " << row;
                }
        }
        EXPECT_EQ(at, table.row_count);
        EXPECT_TRUE(table.warnings.empty());
    }
}

// Regions the triangles name but the model does not list still get records,
// so the routines never index past the region set.
TEST(basis_table, regions_named_only_by_triangles_get_records) {
    const prepared_mesh mesh =
        make_mesh({{1, 7, 3, 1, 1, 1}, {1, 7, 3, 1, 1, 1}}, {{2, 1, 2, 1, 3, 2, 4}}, {{0, "", false}});
    const auto table = kestrom::program::build_basis_table(mesh, records_of(mesh), 0, 1, nullptr);
    EXPECT_EQ(table.row_count, 4);  // list_1 and list_2 of regions 3 and 7
    EXPECT_EQ(table.basis_total, 2);
    EXPECT_EQ(table.rows[0], 3);
    EXPECT_EQ(table.rows[3 * kestrom::program::TABLE_COLUMNS], 7);
}

// A block of millions of rows is labelled by several threads: every row
// still carries the region and list of the segment it lies in.
TEST(basis_table, large_block_rows_carry_their_region_and_list) {
    // A strip of 600,000 interface triangles; the first half between regions
    // 1 and 2, the second between 3 and 4: 4 rows per inner edge.
    std::vector<mesh_triangle> triangles;
    std::vector<std::vector<int32_t>> rows;
    const int32_t n = 600000;
    for (int32_t t = 1; t <= n; ++t)
        triangles.push_back(t <= n / 2 ? mesh_triangle{1, 1, 2, 1, 1, 1} : mesh_triangle{2, 3, 4, 1, 1, 1});
    for (int32_t t = 1; t < n; ++t)
        if (t != n / 2) rows.push_back({2, t, t + 1, t, t + 2, t + 1, t + 3});
    const prepared_mesh mesh = make_mesh(std::move(triangles), std::move(rows), {{0, "", false}});
    const auto table = kestrom::program::build_basis_table(mesh, records_of(mesh), 0, 1, nullptr);
    ASSERT_GT(table.row_count, int64_t{2} << 20);
    int64_t at = 0;
    for (int32_t region = 1; region <= 4; ++region)
        for (int32_t list = 1; list <= 2; ++list)
            for (int32_t k = 0; k < n / 2 - 1; ++k, ++at) {
                const int32_t *row = table.rows + at * kestrom::program::TABLE_COLUMNS;
                ASSERT_EQ(row[0], region) << "row " << at;
                ASSERT_EQ(row[1], list) << "row " << at;
                // list_2 rows carry count_1 as it stood: k + 1 as well
                ASSERT_EQ(row[2 + BASIS_LOCAL_INDEX], k + 1) << "row " << at;
            }
    EXPECT_EQ(at, table.row_count);
}

// On a large mesh the counting pass runs in slices on several threads: its
// counts and warnings are those of one walk over the same edges, in the
// edge table's order or another, and its progress still runs from 0 to
// every edge.
TEST(basis_table, counts_and_warnings_counted_in_slices_are_one_walks) {
    // A strip of 600,000 interface triangles between regions 1 and 2, every
    // 40,000th pair of them on surface 5 with region 1 on both sides: a
    // redundant interface about the pair.
    std::vector<mesh_triangle> triangles;
    std::vector<std::vector<int32_t>> rows;
    const int32_t n = 600000;
    for (int32_t t = 1; t <= n; ++t)
        triangles.push_back(t % 40000 == 0 || t % 40000 == 1 ? mesh_triangle{5, 1, 1, 1, 1, 1}
                                                             : mesh_triangle{1, 1, 2, 1, 1, 1});
    for (int32_t t = 1; t < n; ++t) rows.push_back({2, t, t + 1, t, t + 2, t + 1, t + 3});
    const prepared_mesh mesh = make_mesh(std::move(triangles), std::move(rows),
                                         {{0, "", false}, {1, "air", false}, {2, "glass", false}});
    const surface_mesh records = records_of(mesh);
    kestrom::core::region_span walk(2);
    kestrom::core::warning_log walked;
    kestrom::core::count_pass(records, walk.set, kestrom::core::edge_sequence{nullptr, mesh.edge_count()},
                              &walked);
    walked.unique();
    ASSERT_GT(walked.redundant_interface.size(), std::size_t{10});

    std::vector<int32_t> backwards(static_cast<std::size_t>(mesh.edge_count()));
    std::iota(backwards.rbegin(), backwards.rend(), 1);
    const int32_t *const orders[] = {nullptr, backwards.data()};
    for (const int32_t *order : orders) {
        int64_t first_done = -1, last_done = -1;
        const auto table = kestrom::program::build_basis_table(
            mesh, records, 0, 1,
            [&](const char *pass, int64_t done, int64_t total) {
                if (pass[0] != 'c') return;
                EXPECT_EQ(total, mesh.edge_count());
                if (first_done < 0) first_done = done;
                last_done = done;
            },
            nullptr, order);
        ASSERT_EQ(table.counts.size(), std::size_t{3});
        for (int32_t region = 1; region <= 2; ++region) {
            const auto &counts = table.counts[static_cast<std::size_t>(region)];
            EXPECT_EQ(counts.list_1, walk[region].count_1) << region;
            EXPECT_EQ(counts.list_2, walk[region].count_2) << region;
        }
        EXPECT_EQ(table.warnings.redundant_interface, walked.redundant_interface);
        EXPECT_EQ(table.warnings.superfluous_metal, walked.superfluous_metal);
        EXPECT_EQ(first_done, 0);
        EXPECT_EQ(last_done, mesh.edge_count());
    }
}

TEST(basis_table, negative_region_is_a_model_error) {
    const prepared_mesh mesh =
        make_mesh({{4, -1, 1, 1, 1, 1}, {4, -1, 1, 1, 1, 1}}, {{2, 1, 2, 1, 3, 2, 4}}, {{0, "", false}});
    EXPECT_THROW(kestrom::program::build_basis_table(mesh, records_of(mesh), 0, 1, nullptr),
                 kestrom::prep::model_error);
}

// Each warned edge once, in ascending order, and described in words that
// name the edges, surfaces and regions; never the library's GBK bytes.
TEST(warnings, recorded_once_per_edge_and_described_in_words) {
    // Edges 1 and 2: surface 5 with region 1 on both sides (redundant
    // interface). Edge 3: metal surface 9 beside interface surface 6 whose
    // region 2 is inactive (superfluous metal).
    const prepared_mesh mesh = make_mesh(
        {{5, 1, 1, 1, 1, 1}, {5, 1, 1, 1, 1, 1}, {5, 1, 1, 1, 1, 1}, {6, 1, 2, 1, 1, 0}, {9, 1, 1, 0, 1, 1}},
        {{2, 1, 2, 1, 3, 2, 4}, {2, 2, 3, 2, 4, 3, 1}, {2, 7, 8, 4, 10, 5, 11}},
        {{0, "", false}, {1, "air", false}, {2, "glass", false}});
    const auto table = kestrom::program::build_basis_table(mesh, records_of(mesh), 0, 1, nullptr);
    EXPECT_EQ(table.warnings.redundant_interface, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(table.warnings.superfluous_metal, (std::vector<int32_t>{3}));

    const auto lines = kestrom::program::describe_warnings(mesh, table.warnings);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("redundant interface at 2 edges (1, 2)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("surface 5"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("region 1 (\"air\") on both sides"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("superfluous metal face at edge 3"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("metal surface 9"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("interface surface 6"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("region 2 (\"glass\") is inactive"), std::string::npos) << lines[1];
    for (const std::string &line : lines)
        for (unsigned char c : line) EXPECT_LT(c, 0x80) << line;
}

// Off a terminal (as under the test runner), a stage that runs past the
// plain lines' interval prints one at most every interval with its counts
// so far in its unit, then always its own closing line; a short stage
// prints only that line, and a stage without counts its elapsed time.
TEST(progress, plain_lines_off_a_terminal_then_the_closing_line) {
    ASSERT_EQ(isatty(STDERR_FILENO), 0);
    testing::internal::CaptureStderr();
    {
        kestrom::program::stage_progress stages(false, nullptr, std::chrono::milliseconds(60));
        stages.begin("reading");
        stages.advance(3, 14, "surfaces meshed");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stages.advance(14, 14, "surfaces meshed");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stages.end("1,234 triangles");
        stages.begin("sides");
        stages.end("2 regions");
        stages.begin("writing");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stages.end();
    }
    std::istringstream text(testing::internal::GetCapturedStderr());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // The stage and its closing words, the time cut off.
    std::vector<std::string> heads;
    for (const std::string &line : lines) heads.push_back(line.substr(0, 51));
    ASSERT_GE(lines.size(), 5u) << testing::PrintToString(lines);
    const auto reading_end = std::find(heads.begin(), heads.end(), "  reading      1,234 triangles                     ");
    ASSERT_NE(reading_end, heads.end()) << testing::PrintToString(lines);
    // At most one line per interval, the last with the stage's whole count.
    const std::vector<std::string> during(heads.begin(), reading_end);
    ASSERT_GE(during.size(), 2u) << testing::PrintToString(lines);
    ASSERT_LE(during.size(), 5u) << testing::PrintToString(lines);
    EXPECT_EQ(during.front(), "  reading      3 of 14 surfaces meshed             ");
    EXPECT_EQ(during.back(), "  reading      14 of 14 surfaces meshed            ");
    EXPECT_EQ(*(reading_end + 1), "  sides        2 regions                           ");
    EXPECT_EQ(*(reading_end + 2), "  writing      ...                                 ");
    EXPECT_EQ(heads.back().substr(0, 16), "  writing       ");
    EXPECT_EQ(lines.back().substr(lines.back().size() - 2), " s");
}

TEST(progress, counts_take_the_plural_unless_one) {
    EXPECT_EQ(kestrom::program::counted(1, "region"), "1 region");
    EXPECT_EQ(kestrom::program::counted(0, "region"), "0 regions");
    EXPECT_EQ(kestrom::program::counted(1234, "edge"), "1,234 edges");
}

TEST(summary, region_table_columns_widen_for_long_numbers_and_names) {
    struct case_ {
        std::vector<kestrom::prep::region_info> regions;
        std::vector<kestrom::program::region_counts> counts;
    };
    const std::vector<case_> cases{
        {{{0, "", false}, {1, "glass", false}}, {{0, 288, 232}, {1, 288, 232}}},
        {{{0, "", false}, {123456789, "glass", false}, {2000000000, "a rather long region name", true}},
         {{0, 1, 2}, {123456789, 5, 6}, {2000000000, 2147483647, 0}}},
    };
    for (const case_ &c : cases) {
        const std::string table = kestrom::program::region_table(c.regions, c.counts);
        std::vector<std::string> lines;
        std::istringstream in(table);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        ASSERT_EQ(lines.size(), c.regions.size() + 1) << table;
        // Every column ends where the header's title does.
        for (const std::string &l : lines) {
            EXPECT_EQ(l.size(), lines[0].size()) << table;
            for (const std::size_t end : {lines[0].find("region") + 6, lines[0].find("list_1") + 6})
                EXPECT_NE(l[end - 1], ' ') << table;
            EXPECT_EQ(l[lines[0].find("name") - 1], ' ') << table;
        }
        for (std::size_t i = 0; i < c.regions.size(); ++i)
            EXPECT_NE(lines[i + 1].find(std::to_string(c.regions[i].region)), std::string::npos);
    }
}

TEST(summary, edges_by_triangle_count_lists_counts_present) {
    const auto counts = kestrom::program::edges_by_triangle_count(tetrahedron_with_fin());
    EXPECT_EQ(counts, (std::vector<std::pair<int32_t, int64_t>>{{2, 5}, {3, 1}}));
}

// numpy reads the header as a Python dict literal; the data must start on a
// 64-byte boundary and a one-dimensional shape keeps its trailing comma.
TEST(npy, header_is_padded_and_spells_the_shape) {
    struct header_case {
        kestrom::program::npy_type type;
        std::vector<int64_t> shape;
        std::string expected;
    };
    for (const header_case &c :
         std::vector<header_case>{{kestrom::program::npy_type::int32,
                                   {6000000, 13},
                                   "'descr': '<i4', 'fortran_order': False, 'shape': (6000000, 13), }"},
                                  {kestrom::program::npy_type::int64,
                                   {0, 3},
                                   "'descr': '<i8', 'fortran_order': False, 'shape': (0, 3), }"},
                                  {kestrom::program::npy_type::float64,
                                   {5},
                                   "'descr': '<f8', 'fortran_order': False, 'shape': (5,), }"}}) {
        const std::string h = kestrom::program::npy_header(c.type, c.shape);
        EXPECT_EQ(h.size() % 64, 0u);
        EXPECT_EQ(h.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
        const std::size_t length = static_cast<unsigned char>(h[8]) | static_cast<unsigned char>(h[9]) << 8;
        EXPECT_EQ(length + 10, h.size());
        EXPECT_EQ(h.back(), '\n');
        EXPECT_NE(h.find(c.expected), std::string::npos) << h;
    }
}

class output_folder : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("kestrom-output-test-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    static std::string read(const fs::path &p) {
        std::ifstream in(p);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const fs::path &p, const std::string &text) { std::ofstream(p) << text; }
    // Entries of root: the temporary folder must never be left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path root;
};

// An array written a piece at a time is the same file as one written whole,
// and a stream given fewer or more bytes than its shape holds is refused.
TEST_F(output_folder, npy_written_in_pieces_is_the_whole_arrays_file) {
    std::vector<double> values(4 * 1000);
    std::iota(values.begin(), values.end(), 0.5);
    kestrom::program::write_npy((root / "whole.npy").string(), kestrom::program::npy_type::float64, {1000, 4},
                                values.data());
    kestrom::program::npy_stream pieces((root / "pieces.npy").string(), kestrom::program::npy_type::float64,
                                        {1000, 4});
    for (std::size_t first = 0; first < values.size(); first += 700)
        pieces.write(values.data() + first,
                     std::min<std::size_t>(700, values.size() - first) * sizeof(double));
    pieces.finish();
    EXPECT_EQ(read(root / "pieces.npy"), read(root / "whole.npy"));

    kestrom::program::npy_stream short_one((root / "short.npy").string(), kestrom::program::npy_type::int32,
                                           {3});
    const int32_t three[3] = {1, 2, 3};
    short_one.write(three, 2 * sizeof(int32_t));
    EXPECT_THROW(short_one.finish(), std::logic_error);
    kestrom::program::npy_stream long_one((root / "long.npy").string(), kestrom::program::npy_type::int32,
                                          {2});
    EXPECT_THROW(long_one.write(three, sizeof three), std::logic_error);
}

TEST_F(output_folder, existing_folder_is_replaced_only_on_commit) {
    const fs::path dir = root / "out";
    fs::create_directories(dir);
    write(dir / "old.txt", "old");
    {
        kestrom::program::output_dir out(dir.string());
        write(out.file("new.txt"), "new");
        EXPECT_EQ(read(dir / "old.txt"), "old");  // untouched until the commit
        out.commit();
    }
    EXPECT_FALSE(fs::exists(dir / "old.txt"));
    EXPECT_EQ(read(dir / "new.txt"), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"out"});
}

TEST_F(output_folder, failure_leaves_no_folder_it_made) {
    try {
        kestrom::program::output_dir out((root / "new" / "deeper" / "out").string());
        write(out.file("half.npy"), "partial");
        throw std::runtime_error("a stage failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(output_folder, failure_before_commit_leaves_old_folder_and_nothing_else) {
    const fs::path dir = root / "out";
    fs::create_directories(dir);
    write(dir / "old.txt", "old");
    try {
        kestrom::program::output_dir out(dir.string());
        write(out.file("half.npy"), "partial");
        throw std::runtime_error("a stage failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(read(dir / "old.txt"), "old");
    EXPECT_FALSE(fs::exists(dir / "half.npy"));
    EXPECT_EQ(entries(), std::vector<std::string>{"out"});
}

TEST_F(output_folder, new_folder_appears_whole_with_its_missing_parents) {
    const fs::path dir = root / "a" / "b" / "out";
    {
        kestrom::program::output_dir out(dir.string() + "/");
        write(out.file("x"), "1");
        EXPECT_FALSE(fs::exists(dir));
        out.commit();
    }
    EXPECT_EQ(read(dir / "x"), "1");
}

TEST_F(output_folder, a_file_in_its_place_is_an_error_and_is_kept) {
    const fs::path file = root / "out";
    write(file, "mine");
    EXPECT_THROW(kestrom::program::output_dir(file.string()), std::runtime_error);
    EXPECT_EQ(read(file), "mine");
    EXPECT_EQ(entries(), std::vector<std::string>{"out"});
}

// A picture large enough to be split among writer threads, read back by
// Gmsh itself: the warned edge's view first, so that Gmsh draws it before
// the see-through faces; then one face view holding every triangle once, in
// order, with its colour's number; then the legend, with the options that
// name and scale the views.
TEST_F(output_folder, picture_split_among_writers_reads_back_in_gmsh_as_one_view) {
    prepared_mesh mesh;
    const int strip = 300001;  // 600,000 triangles along a strip of squares
    for (int i = 0; i < strip; ++i)
        for (int k = 0; k < 2; ++k) {
            mesh.node_tags.push_back(2 * i + k + 1);
            mesh.node_coordinates.insert(mesh.node_coordinates.end(), {double(i), double(k), 0.0});
        }
    for (int64_t i = 0; i + 1 < strip; ++i) {
        const int64_t a = 2 * i + 1, b = a + 1, c = a + 2, d = a + 3;
        mesh.triangle_nodes.push_back({a, c, d});
        mesh.triangle_nodes.push_back({a, d, b});
        const int32_t region = i < strip / 2 ? 1 : 2;
        mesh.triangles.push_back({1, region, 0, 1, 1, 1});
        mesh.triangles.push_back({1, region, 0, 1, 1, 1});
    }
    mesh.edge_columns = 7;
    mesh.edges = {2, 1, 2, 1, 4, 2, 3};  // one edge, warned about in the picture
    kestrom::core::warning_log warnings;
    warnings.redundant_interface = {1};
    const fs::path file = root / "basis.pos";
    {
        kestrom::program::picture_writer picture(file.string(), mesh);
        picture.add_edge_views(mesh, {}, warnings);
        picture.finish();
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"basis.pos", "basis_faces.pos"}));

    gmsh::initialize(0, nullptr, false);
    gmsh::option::setNumber("General.Terminal", 0);
    gmsh::merge(file.string());
    std::vector<int> views;
    gmsh::view::getTags(views);
    ASSERT_EQ(views.size(), 3u);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        std::string name;
        gmsh::option::getString("View[" + std::to_string(i) + "].Name", name);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"warned_edges", "faces:region_a|region_b", "legend"}));
    double value = 0;
    gmsh::option::getNumber("View[0].NbIso", value);
    EXPECT_EQ(value, 1);  // of the warnings, only the kind there is
    gmsh::option::getNumber("View[1].NbIso", value);
    EXPECT_EQ(value, 2);  // the faces' two colours
    gmsh::option::getNumber("View[2].ShowScale", value);
    EXPECT_EQ(value, 0);

    std::vector<std::string> types;
    std::vector<int> counts;
    std::vector<std::vector<double>> data;
    // Gmsh lists its element types with their counts, some of them 0.
    const auto elements_of = [&](int view, const std::string &type) {
        types.clear(), counts.clear(), data.clear();
        gmsh::view::getListData(view, types, counts, data);
        std::vector<double> found;
        for (std::size_t i = 0; i < types.size(); ++i) {
            if (types[i] == type) found = data[i];
            else EXPECT_EQ(counts[i], 0) << types[i];
        }
        return found;
    };
    // x, then y, then z of the edge's nodes 1 and 2, then its value twice:
    // 1, the first of the kinds there are.
    EXPECT_EQ(elements_of(views[0], "SL"), (std::vector<double>{0, 0, 0, 1, 0, 0, 1, 1}));

    data.assign(1, elements_of(views[1], "ST"));
    const std::size_t triangles = mesh.triangles.size();
    ASSERT_EQ(data[0].size(), 12 * triangles);
    // Triangle 1: nodes 1, 3, 4, colour 0 (1|0); the last: colour 1 (2|0).
    EXPECT_EQ(std::vector<double>(data[0].begin(), data[0].begin() + 12),
              (std::vector<double>{0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<double>(data[0].end() - 12, data[0].end()),
              (std::vector<double>{299999, 300000, 299999, 0, 1, 1, 0, 0, 0, 1, 1, 1}));
    for (std::size_t t = 0; t < triangles; ++t) {
        const double *x = data[0].data() + 12 * t;
        const double expected_x = static_cast<double>(t / 2);
        if (x[0] != expected_x || x[9] != (t < triangles / 2 ? 0 : 1)) {
            ADD_FAILURE() << "triangle " << t + 1 << " out of place";
            break;
        }
    }
    gmsh::finalize();
}

// A metal face and an interface between the same regions are told apart;
// an interface's side order makes a colour of its own, a metal face's does
// not.
TEST(picture, face_colours_by_face_kind_and_side_order) {
    prepared_mesh mesh;
    mesh.triangles = {{1, 1, 0, FACE_INTERFACE, 1, 1},   {2, 1, 0, FACE_METAL, 1, 1},
                      {3, 1, 0, FACE_METAL_QUIET, 1, 1}, {4, 1, 0, FACE_INTERFACE, 1, 1},
                      {5, 0, 0, FACE_METAL, 1, 1},       {6, 0, 1, FACE_METAL, 1, 1},
                      {7, 0, 1, FACE_METAL_QUIET, 1, 1}, {8, 0, 1, FACE_INTERFACE, 1, 1}};
    const auto colours = kestrom::program::face_colours(mesh);
    std::vector<std::string> names;
    for (const auto &c : colours) names.push_back(kestrom::program::face_colour_name(c));
    EXPECT_EQ(names, (std::vector<std::string>{"0|0:metal", "0|1", "1|0:metal", "1|0", "1|0:metal_quiet"}));
    // Each triangle's colour is one of the list: triangles 2 and 6 share one.
    for (const mesh_triangle &t : mesh.triangles)
        EXPECT_TRUE(std::binary_search(colours.begin(), colours.end(), kestrom::program::colour_of(t)));
    EXPECT_EQ(kestrom::program::colour_of(mesh.triangles[1]), kestrom::program::colour_of(mesh.triangles[5]));
    EXPECT_EQ(kestrom::program::colour_of(mesh.triangles[2]), kestrom::program::colour_of(mesh.triangles[6]));
    // Below each colour, its regions by name, "-" for a region without one.
    const std::vector<kestrom::prep::region_info> regions = {{0, "", false}, {1, "glass", false}};
    EXPECT_EQ(kestrom::program::face_colour_regions(colours[1], regions), "-|glass");
}
