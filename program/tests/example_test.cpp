// Runs the kestrom program on every example model and checks what it writes:
// the summary against the figures derived by hand next to each model, the
// basis rows against the library's own lists for the program's records, the
// edge table against the mesh's triangles and node coordinates, the sides of
// every triangle and the place of every warned edge against the model's
// geometry.
#include "example_models.hpp"
#include "npy_file.hpp"
#include "reference_lists.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

namespace kestrom::program_tests {

// Test names and failures show the model by its name.
void PrintTo(const example_model &model, std::ostream *out) { *out << model.name; }

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    if (!value) throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

// One folder for every run of this process, removed when the tests end.
class scratch_folder : public ::testing::Environment {
public:
    static fs::path path() {
        static fs::path folder = [] {
            std::string pattern = (fs::temp_directory_path() / "kestrom-examples-XXXXXX").string();
            if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
            return fs::path(pattern);
        }();
        return folder;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(path(), ignored);
    }
};

// What one run of the program wrote, and the figures it should match.
struct program_run {
    std::vector<std::string> options;
    json expected;
    json summary;
    npy_array basis, triangles, triangle_nodes, nodes, edges;
};

int32_t option_value(const std::vector<std::string> &options, const std::string &name, int32_t otherwise) {
    for (size_t i = 0; i + 1 < options.size(); ++i)
        if (options[i] == name) return std::stoi(options[i + 1]);
    return otherwise;
}

std::vector<std::string> values_of(const std::vector<std::string> &options, const std::string &name) {
    std::vector<std::string> values;
    for (size_t i = 0; i + 1 < options.size(); ++i)
        if (options[i] == name) values.push_back(options[i + 1]);
    return values;
}

// Runs the program with its messages in a log file; the exit status must be 0.
void run_program(const std::vector<std::string> &arguments, const fs::path &log) {
    std::vector<char *> argv;
    for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        const std::string messages{std::istreambuf_iterator<char>(in), {}};
        throw std::runtime_error("kestrom failed (status " + std::to_string(status) + "):\n" + messages);
    }
}

std::string folder_of(const example_model &model) {
    return environment(model.bundled ? "KESTROM_EXAMPLE_MODELS" : "KESTROM_TEST_MODELS");
}

// Runs the program on <name><input> (the model's own file unless said
// otherwise).
std::unique_ptr<program_run> run_program(const example_model &model, const json &figures,
                                         std::string input = "") {
    if (input.empty()) input = model.input;
    auto run = std::make_unique<program_run>();
    if (figures.contains("options")) run->options = figures["options"].get<std::vector<std::string>>();
    run->expected = figures;
    run->expected.erase("options");
    run->expected.erase("variants");

    static int runs = 0;
    const fs::path out = scratch_folder::path() / (model.name + "-" + std::to_string(++runs));
    std::vector<std::string> arguments{environment("KESTROM_PROGRAM"),
                                       folder_of(model) + "/" + model.name + input, "-o", out.string(),
                                       "--quiet"};
    arguments.insert(arguments.end(), run->options.begin(), run->options.end());
    run_program(arguments, out.string() + ".log");

    std::ifstream summary(out / "summary.json");
    run->summary = json::parse(summary);
    run->basis = read_npy(out / "basis.npy");
    run->triangles = read_npy(out / "triangles.npy");
    run->triangle_nodes = read_npy(out / "triangle_nodes.npy");
    run->nodes = read_npy(out / "nodes.npy");
    run->edges = read_npy(out / "edges.npy");
    return run;
}

// The runs of one model: with the default options, then each variant of its
// expected figures. Each is made once and shared by the tests.
const std::vector<std::unique_ptr<program_run>> &runs_of(const example_model &model) {
    static std::map<std::string, std::vector<std::unique_ptr<program_run>>> cache;
    auto found = cache.find(model.name);
    if (found != cache.end()) return found->second;
    std::ifstream in(folder_of(model) + "/" + model.name + ".expected.json");
    const json expected = json::parse(in);
    std::vector<std::unique_ptr<program_run>> runs;
    runs.push_back(run_program(model, expected));
    for (const json &variant : expected.value("variants", json::array()))
        runs.push_back(run_program(model, variant));
    return cache.emplace(model.name, std::move(runs)).first->second;
}

std::string describe(const program_run &run) {
    std::string text = "options:";
    for (const std::string &o : run.options) text += " " + o;
    return text;
}

std::vector<mesh_triangle> triangle_records(const npy_array &triangles) {
    std::vector<mesh_triangle> records(size_t(triangles.rows()));
    for (int64_t t = 0; t < triangles.rows(); ++t) {
        int32_t f[6];
        for (int c = 0; c < 6; ++c) f[c] = triangles.at<int32_t>(t, c);
        records[size_t(t)] = {f[0], f[1], f[2], f[3], f[4], f[5]};
    }
    return records;
}

class example : public ::testing::TestWithParam<example_model> {};

TEST_P(example, summary_matches_hand_figures) {
    for (const auto &run : runs_of(GetParam())) {
        SCOPED_TRACE(describe(*run));
        const json &summary = run->summary;
        for (const auto &[key, figure] : run->expected.items()) {
            if (key == "regions") continue;
            if (key == "warning_counts") {
                for (const auto &[kind, count] : figure.items())
                    EXPECT_EQ(summary.at("warnings").at(kind).size(), count.get<size_t>()) << kind;
                continue;
            }
            ASSERT_TRUE(summary.contains(key)) << key;
            EXPECT_EQ(summary[key], figure) << key;
        }
        std::map<int32_t, json> regions;
        for (const json &r : summary.at("regions")) regions[r.at("region").get<int32_t>()] = r;
        ASSERT_EQ(regions.size(), run->expected["regions"].size()) << summary["regions"];
        for (const json &want : run->expected["regions"]) {
            const int32_t number = want.at("region");
            ASSERT_TRUE(regions.count(number)) << "region " << number;
            for (const auto &[key, figure] : want.items())
                EXPECT_EQ(regions[number][key], figure) << "region " << number << ", " << key;
        }
    }
}

TEST_P(example, basis_rows_are_the_library_lists) {
    for (const auto &run : runs_of(GetParam())) {
        SCOPED_TRACE(describe(*run));
        const npy_array &edges = run->edges;
        ASSERT_EQ(edges.descr, "<i4");
        ASSERT_EQ(run->triangles.descr, "<i4");
        ASSERT_EQ(run->triangles.columns(), 6);
        const std::vector<mesh_triangle> records = triangle_records(run->triangles);
        int32_t region_count = 1;
        for (const mesh_triangle &t : records)
            region_count = std::max({region_count, t.region_a + 1, t.region_b + 1});
        std::vector<int32_t> cells(edges.data.size() / sizeof(int32_t));
        for (int64_t e = 0; e < edges.rows(); ++e)
            for (int64_t c = 0; c < edges.columns(); ++c)
                cells[size_t(e * edges.columns() + c)] = edges.at<int32_t>(e, c);

        const reference_lists want = run_library(records, cells, edges.rows(), edges.columns(), region_count,
                                                 option_value(run->options, "--start", 0),
                                                 option_value(run->options, "--source-id", 1));
        EXPECT_EQ(run->summary.at("basis_total"), want.basis_total);

        const npy_array &basis = run->basis;
        ASSERT_EQ(basis.descr, "<i4");
        ASSERT_EQ(basis.shape.size(), 2u);
        ASSERT_FALSE(basis.fortran_order);
        ASSERT_EQ(basis.columns(), 13);
        ASSERT_EQ(basis.rows(), int64_t(want.rows.size()));
        int mismatches = 0;
        for (int64_t i = 0; i < basis.rows() && mismatches < 5; ++i) {
            tagged_row got;
            for (int c = 0; c < 13; ++c) got[size_t(c)] = basis.at<int32_t>(i, c);
            if (got != want.rows[size_t(i)]) {
                ++mismatches;
                ADD_FAILURE() << "basis.npy row " << i << " differs from the library's row "
                              << ::testing::PrintToString(want.rows[size_t(i)]) << ": "
                              << ::testing::PrintToString(got);
            }
        }
    }
}

using vec = std::array<double, 3>;
vec minus(vec a, vec b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
vec cross(vec a, vec b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(vec a, vec b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

std::map<int64_t, vec> node_positions(const npy_array &nodes) {
    std::map<int64_t, vec> positions;
    for (int64_t i = 0; i < nodes.rows(); ++i)
        positions[int64_t(nodes.at<double>(i, 0))] = {nodes.at<double>(i, 1), nodes.at<double>(i, 2),
                                                      nodes.at<double>(i, 3)};
    return positions;
}

TEST_P(example, edge_table_is_every_node_pair_with_its_ring_in_order) {
    const program_run &run = *runs_of(GetParam()).front();
    const npy_array &tn = run.triangle_nodes, &edges = run.edges;
    ASSERT_EQ(tn.descr, "<i8");
    ASSERT_EQ(tn.columns(), 3);
    ASSERT_EQ(tn.rows(), run.triangles.rows());
    ASSERT_EQ(run.nodes.descr, "<f8");
    ASSERT_EQ(run.nodes.columns(), 4);
    const std::map<int64_t, vec> at = node_positions(run.nodes);

    // Every node pair of the triangles, with its triangles and their free vertices.
    std::map<std::pair<int64_t, int64_t>, std::map<int32_t, int64_t>> pairs;
    for (int64_t t = 0; t < tn.rows(); ++t) {
        const int64_t v[3] = {tn.at<int64_t>(t, 0), tn.at<int64_t>(t, 1), tn.at<int64_t>(t, 2)};
        for (int k = 0; k < 3; ++k) {
            const int64_t a = v[k], b = v[(k + 1) % 3];
            pairs[{std::min(a, b), std::max(a, b)}][int32_t(t + 1)] = v[(k + 2) % 3];
        }
    }
    ASSERT_EQ(edges.rows(), int64_t(pairs.size()));
    int32_t most = 0;
    for (const auto &entry : pairs) most = std::max(most, int32_t(entry.second.size()));
    ASSERT_EQ(edges.columns(), 3 + 2 * most);

    std::set<std::pair<int64_t, int64_t>> seen;
    for (int64_t e = 0; e < edges.rows(); ++e) {
        SCOPED_TRACE("edge " + std::to_string(e + 1));
        const int32_t n = edges.at<int32_t>(e, 0);
        const int64_t n1 = edges.at<int32_t>(e, 1), n2 = edges.at<int32_t>(e, 2);
        ASSERT_LT(n1, n2);
        ASSERT_TRUE(seen.insert({n1, n2}).second) << "edge listed twice";
        const auto found = pairs.find({n1, n2});
        ASSERT_NE(found, pairs.end()) << "no triangle has nodes " << n1 << ", " << n2;
        const std::map<int32_t, int64_t> &around = found->second;
        ASSERT_EQ(n, int32_t(around.size()));
        for (int32_t c = 3 + 2 * n; c < edges.columns(); ++c) ASSERT_EQ(edges.at<int32_t>(e, c), 0);

        // The lowest-numbered triangle first, then counterclockwise about
        // node_1 -> node_2 by the angle of the free vertices.
        ASSERT_EQ(edges.at<int32_t>(e, 3), around.begin()->first);
        const vec origin = at.at(n1), axis = minus(at.at(n2), origin);
        vec first{};
        double last_angle = -1;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t t = edges.at<int32_t>(e, 3 + 2 * k);
            const int64_t free_vertex = edges.at<int32_t>(e, 4 + 2 * k);
            ASSERT_TRUE(around.count(t)) << "triangle " << t << " is not at this edge";
            ASSERT_EQ(free_vertex, around.at(t)) << "free vertex of triangle " << t;
            vec w = minus(at.at(free_vertex), origin);
            const double along = dot(w, axis) / dot(axis, axis);
            w = {w[0] - along * axis[0], w[1] - along * axis[1], w[2] - along * axis[2]};
            if (k == 0) first = w;
            double angle = std::atan2(dot(cross(first, w), axis) / std::sqrt(dot(axis, axis)), dot(first, w));
            if (angle < 0) angle += 2 * std::acos(-1.0);
            EXPECT_GT(angle, last_angle) << "triangle " << t << " out of angular order";
            last_angle = angle;
        }
    }
}

TEST_P(example, sides_face_kinds_and_flags_follow_the_geometry) {
    const example_model &model = GetParam();
    for (const auto &run : runs_of(model)) {
        SCOPED_TRACE(describe(*run));
        std::set<int32_t> without_basis;
        for (const std::string &r : values_of(run->options, "--inactive")) without_basis.insert(std::stoi(r));
        const std::vector<std::string> metal_names = values_of(run->options, "--metal");
        for (const json &r : run->summary.at("regions"))
            if (r.at("metal_filled").get<bool>()) without_basis.insert(r.at("region").get<int32_t>());
        const std::map<int64_t, vec> at = node_positions(run->nodes);
        const std::vector<mesh_triangle> records = triangle_records(run->triangles);
        int wrong = 0;
        for (size_t t = 0; t < records.size() && wrong < 5; ++t) {
            const vec p1 = at.at(run->triangle_nodes.at<int64_t>(int64_t(t), 0));
            const vec p2 = at.at(run->triangle_nodes.at<int64_t>(int64_t(t), 1));
            const vec p3 = at.at(run->triangle_nodes.at<int64_t>(int64_t(t), 2));
            vec normal = cross(minus(p2, p1), minus(p3, p1));
            const double length = std::sqrt(dot(normal, normal));
            const double d = model.probe_distance / length;
            const point centroid{(p1[0] + p2[0] + p3[0]) / 3, (p1[1] + p2[1] + p3[1]) / 3,
                                 (p1[2] + p2[2] + p3[2]) / 3};
            const point behind{centroid[0] - d * normal[0], centroid[1] - d * normal[1],
                               centroid[2] - d * normal[2]};
            const point ahead{centroid[0] + d * normal[0], centroid[1] + d * normal[1],
                              centroid[2] + d * normal[2]};
            const mesh_triangle &r = records[t];
            const int32_t kind = model.face_kind_at(centroid, metal_names);
            const mesh_triangle want{r.surface_tag,
                                     model.region_at(behind),
                                     model.region_at(ahead),
                                     kind,
                                     without_basis.count(model.region_at(behind)) ? 0 : 1,
                                     without_basis.count(model.region_at(ahead)) ? 0 : 1};
            if (std::tie(r.region_a, r.region_b, r.face_kind, r.active_a, r.active_b) !=
                std::tie(want.region_a, want.region_b, want.face_kind, want.active_a, want.active_b)) {
                ++wrong;
                ADD_FAILURE() << "triangle " << t + 1 << " (regions, kind, flags) is (" << r.region_a << ", "
                              << r.region_b << ", " << r.face_kind << ", " << r.active_a << ", " << r.active_b
                              << "), the geometry says (" << want.region_a << ", " << want.region_b << ", "
                              << want.face_kind << ", " << want.active_a << ", " << want.active_b << ")";
            }
        }
    }
}

TEST_P(example, warned_edges_lie_where_the_model_has_its_flaws) {
    const example_model &model = GetParam();
    for (const auto &run : runs_of(model)) {
        SCOPED_TRACE(describe(*run));
        const std::map<int64_t, vec> at = node_positions(run->nodes);
        const std::pair<const char *, bool (*)(const point &)> kinds[] = {
            {"redundant_interface", model.redundant_at}, {"superfluous_metal", model.superfluous_at}};
        for (const auto &[kind, may_be_warned] : kinds) {
            const std::vector<int64_t> warned = run->summary.at("warnings").at(kind);
            EXPECT_EQ(std::set<int64_t>(warned.begin(), warned.end()).size(), warned.size())
                << kind << ": an edge listed twice";
            for (int64_t e : warned) {
                ASSERT_GE(e, 1);
                ASSERT_LE(e, run->edges.rows());
                EXPECT_EQ(run->edges.at<int32_t>(e - 1, 0), 2) << kind << " at junction edge " << e;
                const vec a = at.at(run->edges.at<int32_t>(e - 1, 1));
                const vec b = at.at(run->edges.at<int32_t>(e - 1, 2));
                const point middle{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
                EXPECT_TRUE(may_be_warned(middle)) << kind << " at edge " << e << ", midpoint (" << middle[0]
                                                   << ", " << middle[1] << ", " << middle[2] << ")";
            }
        }
    }
}

// Meshing the .geo source again gives the committed mesh's records and
// lists: the program's own meshing keeps the physical groups, and the
// committed .msh is up to date with its source.
TEST_P(example, geo_source_gives_the_records_of_its_mesh) {
    const example_model &model = GetParam();
    if (model.input != ".msh") GTEST_SKIP() << "a surface mesh has no .geo source";
    const program_run &from_mesh = *runs_of(model).front();
    const auto from_source = run_program(model, json::object(), ".geo");
    EXPECT_EQ(from_source->triangles.data, from_mesh.triangles.data);
    EXPECT_EQ(from_source->triangle_nodes.data, from_mesh.triangle_nodes.data);
    EXPECT_EQ(from_source->edges.data, from_mesh.edges.data);
    EXPECT_EQ(from_source->basis.data, from_mesh.basis.data);
    ASSERT_EQ(from_source->nodes.shape, from_mesh.nodes.shape);
    for (int64_t i = 0; i < from_mesh.nodes.rows(); ++i)
        for (int64_t c = 0; c < 4; ++c)
            ASSERT_NEAR(from_source->nodes.at<double>(i, c), from_mesh.nodes.at<double>(i, c), 1e-12)
                << "node row " << i;
}

INSTANTIATE_TEST_SUITE_P(models, example, ::testing::ValuesIn(example_models()),
                         [](const auto &info) { return info.param.name; });

const auto *const scratch = ::testing::AddGlobalTestEnvironment(new scratch_folder);

}  // namespace
}  // namespace kestrom::program_tests
