// Every option that the preparation or the model check refuses or advises,
// named by each front end in its own terms: the program's flag, the Python
// module's keyword argument, the field of kestrom_prep_options (and of
// options) in C and C++. Each reason is made by the code that makes it for
// the user, from a model built here or read by the reader.
#include "argument_names.hpp"
#include "kestrom/check.hpp"
#include "kestrom/prep.hpp"
#include "model_check.hpp"
#include "option_names.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace prep = kestrom::prep;
namespace check = kestrom::check;

namespace {

using naming = std::string (*)(prep::option, const std::string &);
using point = std::array<double, 3>;

// The box low..high as an STL solid holds it, each face two triangles.
void add_box(prep::surface_groups &g, const std::string &name, point low, point high) {
    g.group_names.push_back(name);
    const auto group = static_cast<int32_t>(g.group_names.size()) - 1;
    auto facet = [&](point a, point b, point c) {
        const auto n = static_cast<int64_t>(g.node_coordinates.size() / 3);
        for (const point &p : {a, b, c}) g.node_coordinates.insert(g.node_coordinates.end(), p.begin(), p.end());
        g.triangles.push_back({n, n + 1, n + 2});
        g.triangle_group.push_back(group);
    };
    const int faces[6][4][3] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
    for (int f = 0; f < 6; ++f) {
        point q[4];
        for (int v = 0; v < 4; ++v)
            for (int k = 0; k < 3; ++k)
                q[v][static_cast<std::size_t>(k)] = faces[f][v][k] ? high[static_cast<std::size_t>(k)]
                                                                   : low[static_cast<std::size_t>(k)];
        facet(q[0], q[1], q[2]);
        facet(q[0], q[2], q[3]);
    }
}

prep::surface_groups one_box() {
    prep::surface_groups g;
    add_box(g, "body", {0, 0, 0}, {1, 1, 1});
    return g;
}

// The preparation's refusal of opts for the model of g, as keyed words.
prep::message refusal(const prep::surface_groups &g, const prep::options &opts) {
    try {
        prep::prepare_model(prep::model_from_surfaces(g, opts, {}), opts, {});
    } catch (const prep::model_error &e) {
        return e.words();
    }
    return "no refusal";
}

// The reader's refusal of a model file of the given text under opts.
prep::message reader_refusal(const std::string &name, const std::string &text, const prep::options &opts) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kestrom-option-naming-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name) << text;
    prep::message words = "no refusal";
    try {
        prep::progress quiet;
        quiet.gmsh_output = [](const std::string &) {};
        prep::read_model((dir / name).string(), opts, quiet);
    } catch (const prep::model_error &e) {
        words = e.words();
    }
    std::filesystem::remove_all(dir);
    return words;
}

const char *box_geo = "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\nPhysical Volume(1) = {1};\n"
                      "Physical Surface(2) = {1:6};\nMesh.MeshSizeMax = 0.5;\n";

// The model check of the one box at frequency_hz with region 1 of eps and
// mu, naming options by name: its reason that advises, or its refusal.
std::string check_words(double frequency_hz, double eps, naming name) {
    const prep::options opts;
    const prep::prepared_mesh mesh = prep::prepare_model(prep::model_from_surfaces(one_box(), opts, {}), opts, {});
    check::settings s;
    s.frequency_hz = frequency_hz;
    s.materials[1] = check::make_material(eps, eps);
    s.name_option = name;
    try {
        for (const std::string &reason : check::measure(kestrom::program::check_arrays(mesh, {}), s).reasons)
            if (reason.find("refine to") != std::string::npos) return reason;
    } catch (const check::input_error &e) {
        return e.what();
    }
    return "no advice";
}

struct naming_case {
    const char *what;
    prep::option key;
    // The reason, with its options named by the naming given.
    std::function<std::string(naming)> made;
    const char *program, *python, *c;
};

// Words made by the preparation, named by each front end.
std::function<std::string(naming)> prepared(std::function<prep::message()> make) {
    return [make](naming name) { return make().text(name); };
}

std::string in_python_terms(prep::option key, const std::string &value) {
    return kestrom::python::argument_words(key, value);
}

}  // namespace

TEST(option_naming, every_front_end_names_the_options_in_its_own_terms) {
    prep::options mesh_size, inactive, metal, limited, timed, unsandboxed;
    mesh_size.mesh_size = -0.5;
    inactive.inactive_regions = {-1};
    metal.metal_names = {"fin"};
    limited.max_triangles = 1;
    timed.timeout_seconds = 1e-9;
    // Touching boxes whose faces overlap without sharing corners.
    prep::surface_groups two_boxes;
    add_box(two_boxes, "left", {0, 0, 0}, {1, 1, 1});
    add_box(two_boxes, "right", {1, 0.25, 0.25}, {2, 1.25, 1.25});
    const naming_case cases[] = {
        {"a mesh size refused", prep::option::mesh_size, prepared([&] { return refusal(one_box(), mesh_size); }),
         "--mesh-size: a length above 0, not -0.5", "mesh_size=: a length above 0, not -0.5",
         "mesh_size: a length above 0, not -0.5"},
        {"an inactive region refused", prep::option::inactive_regions,
         prepared([&] { return refusal(one_box(), inactive); }),
         "--inactive: a region number from 0 to 2147483647, not -1",
         "inactive=: a region number from 0 to 2147483647, not -1",
         "inactive_regions: a region number from 0 to 2147483647, not -1"},
        {"a metal name refused", prep::option::metal_names, prepared([&] { return refusal(one_box(), metal); }),
         "; give --metal the name of a solid", "; give metal= the name of a solid",
         "; give metal_names the name of a solid"},
        {"a larger merge tolerance advised", prep::option::merge_tolerance,
         prepared([&] { return refusal(two_boxes, {}); }), "with a larger --merge-tolerance",
         "with a larger merge_tolerance=", "with a larger merge_tolerance"},
        {"the triangle limit passed", prep::option::max_triangles,
         prepared([&] { return reader_refusal("box.geo", box_geo, limited); }), " triangles (--max-triangles)",
         " triangles (max_triangles=)", " triangles (max_triangles)"},
        {"the time limit passed", prep::option::timeout_seconds,
         prepared([&] { return reader_refusal("box.geo", box_geo, timed); }), " s (--timeout)", " s (timeout=)",
         " s (timeout_seconds)"},
        {"a .geo that needs trust, without a sandbox", prep::option::trust_geo, prepared([&] {
             ::setenv("KESTROM_NO_SANDBOX", "1", 1);
             prep::message words = reader_refusal("hostile.geo", std::string("System \"true\";\n") + box_geo,
                                                  unsandboxed);
             ::unsetenv("KESTROM_NO_SANDBOX");
             return words;
         }),
         "read it only if you trust it, with --trust-geo", "read it only if you trust it, with trust_geo=True",
         "read it only if you trust it, with trust_geo"},
        {"a finer mesh advised by the check", prep::option::mesh_size,
         [](naming name) { return check_words(1e9, 1, name); }, ": refine to --mesh-size 0.023",
         ": refine to mesh_size=0.023", ": refine to mesh_size = 0.023"},
        {"a unit too far from the wavelengths", prep::option::unit,
         [](naming name) { return check_words(1e10, 1e308, name); }, "the model's lengths, --unit and the",
         "the model's lengths, unit= and the", "the model's lengths, unit_m and the"},
    };
    for (const naming_case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program = c.made(kestrom::program::flag_words), python = c.made(in_python_terms),
                          fields = c.made(prep::field_words);
        EXPECT_NE(program.find(c.program), std::string::npos) << program;
        EXPECT_NE(python.find(c.python), std::string::npos) << python;
        EXPECT_NE(fields.find(c.c), std::string::npos) << fields;
        // Nothing but the option's name differs.
        const std::size_t at = program.find(c.program);
        if (at != std::string::npos) {
            EXPECT_EQ(program.substr(0, at), python.substr(0, at)) << python;
        }
        // A front end's words never name another's options.
        EXPECT_EQ(python.find("--"), std::string::npos) << python;
        EXPECT_EQ(fields.find("--"), std::string::npos) << fields;
    }
}

TEST(option_naming, the_report_carries_the_options_as_keys) {
    const prep::message words = "a " + prep::message::named(prep::option::metal_names) + " name, or " +
                                prep::message::named(prep::option::mesh_size, "0.11");
    EXPECT_EQ(kestrom::program::keyed_json(words).dump(),
              R"(["a ",{"option":"metal_names","value":""}," name, or ",{"option":"mesh_size","value":"0.11"}])");
    EXPECT_EQ(kestrom::program::keyed_json("no option").dump(), R"(["no option"])");
    // A C++ caller that takes the words as text gets the fields' names.
    EXPECT_EQ(std::string(words), "a metal_names name, or mesh_size = 0.11");
    // Every key has a name of its own in every front end.
    for (prep::option key : prep::all_options) {
        EXPECT_EQ(prep::option_of_field(prep::field_name(key)), key);
        for (prep::option other : prep::all_options)
            if (other != key) {
                EXPECT_NE(kestrom::program::flag_words(key), kestrom::program::flag_words(other));
                EXPECT_NE(kestrom::python::argument_words(key, ""), kestrom::python::argument_words(other, ""));
            }
    }
}
