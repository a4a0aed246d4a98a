// Bad input to the reader: every case is one model_error whose message
// names the problem, with no crash of the caller, even when Gmsh's own
// reader or mesher dies of a signal; Gmsh's words never reach standard
// output.
#include "prep_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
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

// A model meshed here reports the surfaces the mesher has taken up, within
// the reading stage, one by one up to all of them, on one thread or
// several; one thread gives the same mesh every time.
TEST(read_model, meshing_reports_surfaces_taken_up_and_one_thread_repeats) {
    scratch_folder dir;
    const std::string geo =
        dir.write("box.geo", "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n");
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        std::string stage;
        std::vector<std::pair<int64_t, int64_t>> reading;
        prep::progress report;
        report.stage = [&](const std::string &s) { stage = s; };
        report.advance = [&](int64_t done, int64_t total) {
            if (stage == "reading") reading.emplace_back(done, total);
        };
        prep::options opts;
        opts.mesh_size = 0.1;
        opts.threads = threads;
        const prep::prepared_mesh m = prep::prepare(geo, opts, report);
        EXPECT_GT(m.triangles.size(), 600u);
        const std::vector<std::pair<int64_t, int64_t>> surfaces{{1, 6}, {2, 6}, {3, 6},
                                                                {4, 6}, {5, 6}, {6, 6}};
        EXPECT_EQ(reading, surfaces);
        if (threads == 1) {
            const prep::prepared_mesh again = prep::prepare(geo, opts, {});
            EXPECT_EQ(again.triangle_nodes, m.triangle_nodes);
            EXPECT_EQ(again.node_coordinates, m.node_coordinates);
        }
    }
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
    const struct {
        std::vector<int32_t> inactive;
        double mesh_size;
        bool fits;
        option key;
        const char *words;  // what prepare() says, naming the field of options
    } cases[] = {
        {{}, 0, true, option::mesh_size, ""},  // 0: none given
        {{0, 7}, 0.25, true, option::mesh_size, ""},
        {{2, -3},
         0,
         false,
         option::inactive_regions,
         "inactive_regions: a region number from 0 to 2147483647, not -3"},
        {{}, -0.5, false, option::mesh_size, "mesh_size: a length above 0, not -0.5"},
        {{},
         std::numeric_limits<double>::infinity(),
         false,
         option::mesh_size,
         "mesh_size: a length above 0, not inf"},
    };
    scratch_folder dir;
    const std::string mesh = dir.write("one.msh", one_triangle_msh("2 1 2 1", "1 1 2 3"));
    for (const auto &c : cases) {
        kestrom::prep::options opts;
        opts.inactive_regions = c.inactive;
        opts.mesh_size = c.mesh_size;
        const auto fault = kestrom::prep::check_options(opts);
        ASSERT_EQ(fault.has_value(), !c.fits) << c.words;
        if (c.fits) continue;
        EXPECT_EQ(fault->key, c.key);
        // Refused before the file is opened: it is never read.
        try {
            kestrom::prep::prepare(mesh, opts, {});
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
}
