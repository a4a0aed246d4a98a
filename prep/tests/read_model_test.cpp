// Bad input to the reader: every case is one model_error whose message
// names the problem, with no crash of the caller, even when Gmsh's own
// reader or mesher dies of a signal; Gmsh's words never reach standard
// output.
#include "../model_pipe.hpp"
#include "prep_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace prep_test;

namespace {

// A 4.1 mesh of one triangle on surface 1, with the element's line given.
std::string one_triangle_msh(const std::string &element_block, const std::string &element) {
    return "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"
           "$Nodes\n1 3 1 3\n2 1 0 3\n1\n2\n3\n0 0 0\n1 0 0\n0 1 0\n$EndNodes\n"
           "$Elements\n1 1 1 1\n" +
           element_block + "\n" + element + "\n$EndElements\n";
}

// What f prints on standard output (fd 1) or standard error (fd 2) while
// it runs.
std::string standard_output_of(const std::function<void()> &f, int fd = 1) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::string name = (std::filesystem::temp_directory_path() / "kestrom-prep-stdout-XXXXXX").string();
    const int file = ::mkstemp(name.data());
    const int saved = ::dup(fd);
    ::dup2(file, fd);
    f();
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved, fd);
    ::close(saved);
    ::close(file);
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(name.c_str());
    return text.str();
}

// This process's children in any state, zombies too, from /proc: each
// process's parent is the fourth field of its stat line.
std::vector<long> children_of_this_process() {
    std::vector<long> found;
    DIR *proc = ::opendir("/proc");
    if (!proc) return found;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        long parent = 0;
        if (close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %*c %ld", &parent) == 1 &&
            parent == static_cast<long>(::getpid()))
            found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

}  // namespace

TEST(bad_input, each_is_one_model_error_naming_the_problem) {
    scratch_folder dir;
    dir.write("box.geo",
              "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
              "Physical Volume(1) = {1};\nPhysical Surface(2) = {1:6};\nMesh.MeshSizeMax = 0.3;\n");
    std::string whole;
    {
        std::ifstream in(dir.mesh("box.geo", "box.msh"));
        std::stringstream s;
        s << in.rdbuf();
        whole = s.str();
    }
    struct bad_case {
        const char *what;
        std::string path;
        std::vector<std::string> words;  // all in the message
    };
    const std::string huge_tag_msh =
        "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"
        "$Nodes\n1 3 1 2147483648\n2 1 0 3\n1\n2\n2147483648\n0 0 0\n1 0 0\n0 1 0\n$EndNodes\n"
        "$Elements\n1 1 1 1\n2 1 2 1\n1 1 2 2147483648\n$EndElements\n";
    const bad_case cases[] = {
        {"missing file", dir.path("nowhere.msh"), {"cannot open", "nowhere.msh", "No such file"}},
        {"a folder", dir.path(""), {"folder"}},
        {"empty file", dir.write("empty.msh", ""), {"empty.msh is empty"}},
        {"not a mesh", dir.write("words.msh", "these are words\n"), {"Gmsh cannot read", "words.msh"}},
        {"truncated mesh",
         dir.write("cut.msh", whole.substr(0, whole.size() / 2)),
         {"Gmsh cannot read", "cut.msh"}},
        {"element naming a missing node",
         dir.write("lost.msh", one_triangle_msh("2 1 2 1", "1 1 2 4")),
         {"Gmsh cannot read", "Unknown node 4"}},
        // Gmsh's reader looks a negative tag up out of range and hands back
        // what it found there: refused before it reads, with the file's tag.
        {"negative node",
         dir.write("negative.msh", one_triangle_msh("2 1 2 1", "1 1 2 -5")),
         {"negative.msh: element 1 names node -5", "from 1"}},
        // Gmsh's reader dies on a node tag of 2^31 (its dense tag cache); a
        // sanitizer build ends it with an exit status instead of a signal.
        {"reader dies", dir.write("huge.msh", huge_tag_msh), {"Gmsh's reader died", "huge.msh", "damaged"}},
        {"quadrangles",
         dir.write("quads.geo",
                   "SetFactory(\"OpenCASCADE\");\nRectangle(1) = {0, 0, 0, 1, 1};\n"
                   "Recombine Surface{1};\nMesh.MeshSizeMax = 0.5;\n"),
         {"surface 1", "meshed with quadrangles"}},
        {"mesher dies of a signal",
         dir.write("crash.geo",
                   "SetFactory(\"OpenCASCADE\");\nSphere(1) = {0, 0, 0, 1};\n"
                   "Mesh.RecombineAll = 1;\nMesh.Algorithm = 8;\n"),
         {"Gmsh's mesher died", "crash.geo", "cannot be meshed"}},
        // Gmsh obeys a .geo's Exit even as a library, ending the reading
        // process with status 0 and nothing handed over.
        {"a .geo that exits itself",
         dir.write("batch.geo",
                   "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                   "Mesh.MeshSizeMax = 0.5;\nMesh 2;\nExit;\n"),
         {"Gmsh stopped while reading", "batch.geo", "without handing over a mesh", "ends in Exit"}},
        {"no triangles",
         dir.write("points.msh",
                   "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n1 1 1 1\n0 1 0 1\n1\n0 0 0\n$EndNodes\n"),
         {"no triangles"}},
        {"physical volumes but no physical surface",
         dir.write("ungrouped.msh",
                   "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$PhysicalNames\n1\n3 1 \"inner\"\n"
                   "$EndPhysicalNames\n$Entities\n0 0 0 1\n1 0 0 0 1 1 1 1 1 0\n$EndEntities\n"
                   "$Nodes\n0 0 0 0\n$EndNodes\n$Elements\n0 0 0 0\n$EndElements\n"),
         {"no triangles", "no physical surface", "Mesh.SaveAll = 1"}},
        {"unknown kind of file",
         dir.write("model.txt", "text\n"),
         {"model.txt has the extension .txt", "(.msh, .stl, .bdf or .nas)",
          ".geo, .step, .stp, .brep, .iges, .igs"}},
        {"file without an extension",
         dir.write("model", "text\n"),
         {"model has no extension", "(.msh, .stl, .bdf or .nas)", ".brep"}},
    };
    // Damaged files on which Gmsh's reader misbehaves in ways that depend
    // on its memory: refused, read as garbage or dying, each must end in a
    // model_error.
    const bad_case any_error[] = {
        {"node beyond 32 bits", dir.write("far.msh", one_triangle_msh("2 1 2 1", "1 1 2 4294967295")), {}},
        {"element twice", dir.write("twice.msh", one_triangle_msh("2 1 2 3", "1 1 2 3\n2 1 2 3")), {}},
    };
    for (const bad_case &c : any_error)
        EXPECT_FALSE(error_of([&] { prep::prepare(c.path, {}, {}); }).empty()) << c.what;
    for (const bad_case &c : cases) {
        std::string error;
        const std::string out =
            standard_output_of([&] { error = error_of([&] { prep::prepare(c.path, {}, {}); }); });
        EXPECT_FALSE(error.empty()) << c.what << ": no error";
        for (const std::string &w : c.words)
            EXPECT_NE(error.find(w), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(out, "") << c.what << ": Gmsh wrote to standard output";
    }
}

// Triangles come ordered by surface entity, then in the file's element
// order within a surface, with their nodes in Gmsh's order and the surface
// entity as surface_tag, whatever order the file lists the surfaces in.
TEST(read_model, triangles_by_surface_then_element_order_with_gmsh_node_order) {
    scratch_folder dir;
    const std::string path =
        dir.write("two.msh",
                  "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"
                  "$Entities\n0 0 2 0\n5 0 0 0 1 2 0 0 0\n9 0 0 0 1 2 0 0 0\n$EndEntities\n"
                  "$Nodes\n1 5 1 5\n2 5 0 5\n1\n2\n3\n4\n5\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 2 0\n$EndNodes\n"
                  "$Elements\n2 3 1 3\n2 9 2 1\n1 1 2 3\n2 5 2 2\n2 1 3 4\n3 4 3 5\n$EndElements\n");
    const prep::prepared_mesh m = prep::prepare(path, {}, {});
    ASSERT_EQ(m.triangles.size(), 3u);
    const std::vector<std::array<int64_t, 3>> nodes{{1, 3, 4}, {4, 3, 5}, {1, 2, 3}};
    const std::vector<int32_t> surfaces{5, 5, 9};
    for (std::size_t t = 0; t < 3; ++t) {
        EXPECT_EQ(m.triangle_nodes[t], nodes[t]) << "triangle " << t + 1;
        EXPECT_EQ(m.triangles[t].surface_tag, surfaces[t]) << "triangle " << t + 1;
    }
    EXPECT_EQ(m.node_tags, (std::vector<int64_t>{1, 2, 3, 4, 5}));
}

// Meshed in parts, one reader each, a model gives the very mesh of one
// thread: the same nodes in the same order with the same tags and
// coordinates to the bit, the same triangles on the same surfaces. The
// model has what couples surfaces where a mesher can couple them: two
// touching boxes (two regions) and a metal fin on their shared edge (a
// junction of three faces, the fin meshed transfinite, which draws no
// random numbers), a cylinder's seam and a sphere's poles, a point embedded
// in a face, a size field and sizes from the curvature. Each
// way reports the surfaces meshed one by one up to all of them, within the
// reading stage, and says the same notes. A periodic surface, whose mesh is its master's, is meshed
// whole on one thread, with a note that says why.
TEST(read_model, meshing_in_parts_gives_the_mesh_of_one_thread) {
    // In parts even though the model is small.
    ::setenv("KESTROM_PARTS_FROM", "0", 1);
    scratch_folder dir;
    const std::string geo = dir.write("parts.geo", R"(SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Box(2) = {1, 0, 0, 1, 1, 1};
Rectangle(100) = {1, 0, 1, 0.5, 1};
Rotate{{0, 1, 0}, {1, 0, 1}, -Pi / 2} { Surface{100}; }
Cylinder(3) = {3, 0.5, 0, 0, 0, 1, 0.4};
Sphere(4) = {5, 0.5, 0.5, 0.4};
BooleanFragments{ Volume{1, 2}; Delete; }{ Surface{100}; Delete; }
Point(1000) = {0.3, 0.3, 1};
top() = Surface In BoundingBox{-0.01, -0.01, 0.99, 1.01, 1.01, 1.01};
Point{1000} In Surface{top(0)};
Field[1] = Distance;
Field[1].PointsList = {1000};
Field[2] = Threshold;
Field[2].InField = 1;
Field[2].SizeMin = 0.04;
Field[2].SizeMax = 0.12;
Field[2].DistMin = 0.1;
Field[2].DistMax = 0.5;
Background Field = 2;
Mesh.MeshSizeFromCurvature = 12;
Physical Volume("left", 1) = {1};
Physical Volume("right", 2) = {2};
Physical Volume("drum", 3) = {3};
Physical Volume("ball", 4) = {4};
fin() = Surface In BoundingBox{0.99, -0.01, 0.99, 1.01, 1.01, 1.51};
Physical Surface("metal", 20) = {fin()};
edges() = Boundary{ Surface{fin()}; };
Transfinite Curve{edges()} = 9;
Transfinite Surface{fin()};
)");
    struct run {
        prep::model m;
        std::vector<std::pair<int64_t, int64_t>> reading;
        std::vector<std::string> notes;
    };
    auto read = [](const std::string &path, int threads) {
        run r;
        std::string stage;
        prep::progress report;
        report.stage = [&](const std::string &s) { stage = s; };
        report.advance = [&](int64_t done, int64_t total) {
            if (stage == "reading") r.reading.emplace_back(done, total);
        };
        report.say = [&](const std::string &words) { r.notes.push_back(words); };
        prep::options opts;
        opts.threads = threads;
        r.m = prep::read_model(path, opts, report);
        return r;
    };
    auto same_mesh = [](const prep::model &a, const prep::model &b) {
        EXPECT_EQ(a.node_tags, b.node_tags);
        EXPECT_EQ(a.node_coordinates, b.node_coordinates);  // to the bit
        EXPECT_EQ(a.triangle_nodes, b.triangle_nodes);
        EXPECT_EQ(a.triangle_surface, b.triangle_surface);
        ASSERT_EQ(a.curves.size(), b.curves.size());
        for (std::size_t c = 0; c < a.curves.size(); ++c) EXPECT_EQ(a.curves[c].nodes, b.curves[c].nodes);
    };
    auto one_by_one = [](const run &r, int64_t surfaces) {
        std::vector<std::pair<int64_t, int64_t>> expected;
        for (int64_t k = 1; k <= surfaces; ++k) expected.emplace_back(k, surfaces);
        EXPECT_EQ(r.reading, expected);
    };

    const run one = read(geo, 1);
    const int64_t surfaces = static_cast<int64_t>(one.m.surfaces.size());
    EXPECT_GT(one.m.triangle_nodes.size(), 2500u);
    EXPECT_GE(surfaces, 14);
    one_by_one(one, surfaces);
    // The faces outside the fin are in no physical surface: said once.
    ASSERT_EQ(one.notes.size(), 1u);
    EXPECT_NE(one.notes[0].find("in no physical surface"), std::string::npos) << one.notes[0];
    for (const int threads : {2, 5, 0}) {
        SCOPED_TRACE(threads);
        const run parts = read(geo, threads);
        same_mesh(one.m, parts.m);
        one_by_one(parts, surfaces);
        EXPECT_EQ(parts.notes, one.notes);
    }
    // The prepared mesh built on it is the same too, sides and edges.
    prep::options opts;
    opts.threads = 1;
    const prep::prepared_mesh whole = prep::prepare(geo, opts, {});
    opts.threads = 3;
    const prep::prepared_mesh in_parts = prep::prepare(geo, opts, {});
    EXPECT_EQ(whole.edges, in_parts.edges);
    ASSERT_EQ(whole.triangles.size(), in_parts.triangles.size());
    for (std::size_t t = 0; t < whole.triangles.size(); ++t)
        ASSERT_EQ(std::memcmp(&whole.triangles[t], &in_parts.triangles[t], sizeof whole.triangles[t]), 0) << t;

    // Surfaces that take their mesh from another: a periodic one, the top
    // of an extrusion.
    struct coupled {
        std::string name, text, why;
    };
    for (const coupled &c : {coupled{"periodic.geo",
                                     "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                                     "Periodic Surface{2} = {1} Translate{1, 0, 0};\nMesh.MeshSizeMax = 0.2;\n",
                                     "surface 2 is periodic with surface 1"},
                             coupled{"extruded.geo",
                                     "Point(1) = {0, 0, 0};\nl[] = Extrude {1, 0, 0} { Point{1}; Layers{4}; };\n"
                                     "f[] = Extrude {0, 1, 0} { Line{l[1]}; Layers{4}; };\n"
                                     "b[] = Extrude {0, 0, 1} { Surface{f[1]}; Layers{4}; };\n",
                                     "surface 27 gets no mesh alone"}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.text);
        const run alone = read(path, 1), tried = read(path, 3);
        same_mesh(alone.m, tried.m);
        one_by_one(tried, 6);
        ASSERT_EQ(tried.notes.size(), 1u);
        EXPECT_EQ(tried.notes.front(), path + " is meshed on one thread, not in parts: " + c.why);
    }
}

// The reader announces Gmsh's counts of nodes and triangles before it hands
// them over, and the parent sizes its arrays by them, at most three nodes a
// triangle: a mesh with more nodes than its triangles use (here five that
// no triangle names) still comes whole, every node with its coordinates.
// The reader, ended once its last record is in without a wait, is waited
// for by the preparation: no child of the caller is left, not even one
// that has exited and is not yet waited for.
TEST(read_model, every_node_comes_whatever_the_counts_and_no_reader_is_left) {
    scratch_folder dir;
    const std::string path =
        dir.write("spare_nodes.msh",
                  "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"
                  "$Nodes\n1 8 1 8\n2 1 0 8\n1\n2\n3\n4\n5\n6\n7\n8\n"
                  "0 0 0\n1 0 0\n0 1 0\n2 0 0\n3 0 0\n4 0 0\n5 0 0\n6 0 0.5\n$EndNodes\n"
                  "$Elements\n1 1 1 1\n2 1 2 1\n1 1 2 3\n$EndElements\n");
    const prep::model m = prep::read_model(path, {}, {});
    EXPECT_EQ(m.node_tags, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(m.node_coordinates.size(), 24u);
    EXPECT_EQ(m.node_coordinates[21], 6.0);
    EXPECT_EQ(m.node_coordinates[23], 0.5);
    ASSERT_EQ(m.triangle_nodes.size(), 1u);
    EXPECT_EQ(m.triangle_nodes[0], (std::array<int64_t, 3>{1, 2, 3}));

    const prep::prepared_mesh prepared = prep::prepare(path, {}, {});
    EXPECT_EQ(prepared.node_tags.size(), 8u);
    EXPECT_EQ(children_of_this_process(), std::vector<long>{});
}

// The records carry the arrays whole whether their pages go to a pipe by
// reference, in pieces as the pipe fills and drains (its 64 KB against
// 14 MB of nodes and triangles), or are written to a file, which takes no
// pages by reference: the same model comes out of both. The writer keeps
// the arrays until it is destroyed, after the other end has read them.
TEST(model_pipe, arrays_come_whole_through_a_pipe_and_through_a_file) {
    const std::size_t nodes = 300000, triangles = 200000;
    std::vector<std::size_t> tags(nodes), corners(3 * triangles);
    std::vector<double> xyz(3 * nodes);
    for (std::size_t i = 0; i < nodes; ++i) tags[i] = 2 * i + 1;
    for (std::size_t i = 0; i < xyz.size(); ++i) xyz[i] = 0.25 * static_cast<double>(i) - 7;
    for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = (7 * i) % nodes + 1;
    auto send = [&](prep::pipe_writer &out) {
        out.totals(static_cast<int64_t>(nodes), static_cast<int64_t>(triangles));
        out.nodes(tags, xyz);
        out.triangles(7, corners);
        prep::model rest;
        rest.surfaces = {{7, {}}};
        out.entities(rest);
    };
    auto take = [&](int fd) {
        prep::pipe_reader in(fd);
        prep::model m;
        prep::pipe_record kind;
        while (in.next(kind)) {
            if (kind == prep::pipe_record::totals) in.totals(m, int64_t{1} << 30);
            else if (kind == prep::pipe_record::nodes) in.nodes(m);
            else if (kind == prep::pipe_record::triangles) EXPECT_TRUE(in.triangles(m, int64_t{1} << 30));
            else if (kind == prep::pipe_record::entities) in.entities(m);
            else ADD_FAILURE() << "record " << static_cast<char>(kind);
        }
        return m;
    };
    auto expect_whole = [&](const prep::model &m, const char *way) {
        ASSERT_EQ(m.node_tags.size(), nodes) << way;
        ASSERT_EQ(m.triangle_nodes.size(), triangles) << way;
        for (std::size_t i = 0; i < nodes; ++i)
            ASSERT_EQ(m.node_tags[i], static_cast<int64_t>(tags[i])) << way << ", node " << i;
        EXPECT_EQ(m.node_coordinates, xyz) << way;
        for (std::size_t t = 0; t < triangles; ++t)
            for (std::size_t k = 0; k < 3; ++k)
                ASSERT_EQ(m.triangle_nodes[t][k], static_cast<int64_t>(corners[3 * t + k])) << way << ", " << t;
        EXPECT_EQ(m.triangle_surface, std::vector<int32_t>(triangles, 7)) << way;
        ASSERT_EQ(m.surfaces.size(), 1u) << way;
        EXPECT_EQ(m.surfaces[0].tag, 7) << way;
    };

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    prep::model through_pipe;
    {
        prep::pipe_writer out(fds[1]);
        std::thread writer([&] {
            send(out);
            ::close(fds[1]);
        });
        through_pipe = take(fds[0]);
        writer.join();
    }
    ::close(fds[0]);
    expect_whole(through_pipe, "through a pipe");

    scratch_folder dir;
    const std::string path = dir.write("records", "");
    {
        const int file = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(file, 0);
        prep::pipe_writer out(file);
        send(out);
        ::close(file);
    }
    const int file = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    expect_whole(take(file), "through a file");
    ::close(file);
}

// Extensions are matched in any case, and each file is read as what its
// extension names: Gmsh picks its reader by the exact extension, and took
// an upper-case .BREP for a .geo script.
TEST(read_model, extensions_in_any_case_are_read_as_what_they_name) {
    scratch_folder dir;
    dir.write("box.geo",
              "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\nMesh.MeshSizeMax = 0.5;\n");
    const std::string brep = dir.path("box.brep");
    ASSERT_EQ(
        std::system(("gmsh -0 '" + dir.path("box.geo") + "' -o '" + brep + "' > /dev/null 2>&1").c_str()), 0);
    const std::string msh = dir.mesh("box.geo", "box.msh");
    prep::options opts;
    opts.mesh_size = 0.5;
    struct case_case {
        std::string from, to;
    };
    for (const case_case &c : {case_case{brep, "BOX.BREP"}, case_case{brep, "box.Brep"},
                               case_case{msh, "BOX.MSH"}, case_case{dir.path("box.geo"), "BOX.GEO"}}) {
        SCOPED_TRACE(c.to);
        std::filesystem::copy_file(c.from, dir.path(c.to));
        const std::size_t triangles = prep::prepare(c.from, opts, {}).triangles.size();
        prep::prepared_mesh m;
        const std::string error = error_of([&] { m = prep::prepare(dir.path(c.to), opts, {}); });
        EXPECT_EQ(error, "");
        EXPECT_EQ(m.triangles.size(), triangles);
    }
}

// Gmsh's mesher can throw where no caller can catch it (full-quad
// recombination on a sphere): the reading process reports the exception
// as the one failure, and the runtime's "terminate called" line never
// appears.
TEST(bad_input, exception_that_ends_gmsh_is_one_message) {
    scratch_folder dir;
    const std::string geo = dir.write("quads.geo",
                                      "SetFactory(\"OpenCASCADE\");\nSphere(1) = {0, 0, 0, 1};\n"
                                      "Mesh.Algorithm = 8;\nMesh.RecombineAll = 1;\n"
                                      "Mesh.RecombinationAlgorithm = 3;\n");
    std::string error;
    const std::string said =
        standard_output_of([&] { error = error_of([&] { prep::prepare(geo, {}, {}); }); }, 2);
    EXPECT_NE(error.find("Gmsh's mesher failed on " + geo), std::string::npos) << error;
    EXPECT_NE(error.find("cannot be meshed"), std::string::npos) << error;
    EXPECT_EQ(said.find("terminate called"), std::string::npos) << said;
}

TEST(options, the_rules_refuse_each_unfit_value_and_prepare_refuses_it_too) {
    using kestrom::prep::option;
    using kestrom::prep::options;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const struct {
        void (*set)(options &, double inf, double nan);
        bool fits;
        option key;
        const char *words;  // what prepare() says, naming the field of options
    } cases[] = {
        {[](options &, double, double) {}, true, option::mesh_size, ""},  // 0 is none given where it can be
        {[](options &o, double, double) { o.inactive_regions = {0, 7}, o.mesh_size = 0.25; }, true,
         option::mesh_size, ""},
        {[](options &o, double, double) { o.threads = 4096, o.merge_tolerance = 0, o.max_triangles = 1; }, true,
         option::threads, ""},
        {[](options &o, double, double) { o.inactive_regions = {2, -3}; }, false, option::inactive_regions,
         "inactive_regions: a region number from 0 to 2147483647, not -3"},
        {[](options &o, double, double) { o.mesh_size = -0.5; }, false, option::mesh_size,
         "mesh_size: a length above 0, not -0.5"},
        {[](options &o, double inf, double) { o.mesh_size = inf; }, false, option::mesh_size,
         "mesh_size: a length above 0, not inf"},
        {[](options &o, double, double) { o.threads = -1; }, false, option::threads,
         "threads: a whole number of threads from 0 (one per core) to 4096, not -1"},
        {[](options &o, double, double) { o.threads = 4097; }, false, option::threads,
         "threads: a whole number of threads from 0 (one per core) to 4096, not 4097"},
        {[](options &o, double, double) { o.merge_tolerance = -1e-9; }, false, option::merge_tolerance,
         "merge_tolerance: a number from 0 up, not -1e-09"},
        {[](options &o, double, double nan) { o.merge_tolerance = nan; }, false, option::merge_tolerance,
         "merge_tolerance: a number from 0 up, not nan"},
        {[](options &o, double, double) { o.timeout_seconds = -1; }, false, option::timeout_seconds,
         "timeout_seconds: a time in seconds above 0, not -1"},
        {[](options &o, double inf, double) { o.timeout_seconds = inf; }, false, option::timeout_seconds,
         "timeout_seconds: a time in seconds above 0, not inf"},
        {[](options &o, double, double) { o.max_triangles = -5; }, false, option::max_triangles,
         "max_triangles: a whole number above 0, not -5"},
    };
    scratch_folder dir;
    const std::string mesh = dir.write("one.msh", one_triangle_msh("2 1 2 1", "1 1 2 3"));
    for (const auto &c : cases) {
        options opts;
        c.set(opts, inf, nan);
        const auto fault = kestrom::prep::check_options(opts);
        ASSERT_EQ(fault.has_value(), !c.fits) << c.words;
        if (c.fits) continue;
        EXPECT_EQ(fault->key, c.key);
        // Refused before the file is opened: it is never read. A surface
        // mesh's model refuses the same options.
        try {
            kestrom::prep::prepare(mesh, opts, {});
            ADD_FAILURE() << "taken: " << c.words;
        } catch (const kestrom::prep::model_error &e) {
            EXPECT_STREQ(e.what(), c.words);
        }
        try {
            kestrom::prep::model_from_surfaces({}, opts, {});
            ADD_FAILURE() << "taken: " << c.words;
        } catch (const kestrom::prep::model_error &e) {
            EXPECT_STREQ(e.what(), c.words);
        }
    }
    // A given mesh size is a length above 0: the program and Python, which
    // tell a size of 0 from none, refuse it.
    EXPECT_FALSE(kestrom::prep::mesh_size_fits(0));
    EXPECT_FALSE(kestrom::prep::mesh_size_fits(std::nan("")));
    EXPECT_TRUE(kestrom::prep::inactive_region_fits(2147483647));
    EXPECT_FALSE(kestrom::prep::inactive_region_fits(2147483648LL));
    // So are a time limit and a triangle limit, where 0 is the default.
    EXPECT_FALSE(kestrom::prep::timeout_fits(0));
    EXPECT_FALSE(kestrom::prep::max_triangles_fit(0));
    EXPECT_TRUE(kestrom::prep::threads_fit(0));
}
