// kestrom/check.hpp - is a mesh fit for a frequency? The model check that the
// kestrom program and the Python module both run before a solve.
//
// Every edge is measured against the wavelength of the regions that take
// basis functions on its triangles' sides; triangles are measured for their
// shape. The result says whether the mesh is fit (no edge over λ/5, at most
// 5% over λ/10, no slivers), why not in words a user acts on, and what the
// dense matrix of its unknowns costs. No Gmsh: the check reads the prepared
// arrays alone.
//
// Time convention: fields vary as e^{jωt}, so a lossy material has a
// negative imaginary part (ε = ε' - jε''). A region is measured against
// 2π/|k|, k = k0 sqrt(ε μ) complex, that is c / (f sqrt(|ε| |μ|)), which
// does not depend on that sign: the wavelength of a lossless dielectric,
// and for a lossy or negative-ε medium the length its field varies on.
#pragma once

#include "kestrom.h"
#include "kestrom/option_words.hpp"
#include "passes/passes.hpp"

#include <nlohmann/json.hpp>

#include <complex>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrom::check {

// Input the check cannot take: an unparsable material, a frequency or unit
// at or below 0, a material for a region not in the model. The message is
// one sentence naming the value.
class input_error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A region's relative permittivity and permeability.
struct material {
    std::complex<double> eps{1, 0};
    std::complex<double> mu{1, 0};
};

// Parses a real or complex number as Python writes one: "4", "-2.5e3",
// "4-0.1j", "0.5j", "(4-0.1j)"; "i" is taken for "j" too. Throws
// input_error naming the text.
std::complex<double> parse_number(const std::string &text);

// The material of ε and μ; throws input_error for a part that is not a
// finite number, a value of 0 and a positive imaginary part, a medium with
// gain under e^{jωt}. The program's parser and the Python module both take
// their materials through it.
material make_material(std::complex<double> eps, std::complex<double> mu);

// Parses "EPS[,MU]" (μ = 1 when left out), through make_material(). Throws
// input_error.
material parse_material_value(const std::string &text);

// Parses "REGION=EPS[,MU]", the form of --material: a region number from 0,
// then the material. Throws input_error for anything else.
std::pair<int32_t, material> parse_material(const std::string &text);

// One region of the model, as the preparation names it.
struct region_entry {
    int32_t region;
    std::string name;   // "" when it has none
    bool metal_filled;  // no basis functions inside, and no material
};

// A surface entity of the model and the names of its physical surfaces.
struct surface_entry {
    int32_t surface;
    std::string name;  // its physical surfaces' names joined by ", "; "" when none
};

// The prepared arrays the check reads; pointers stay the caller's.
struct mesh_arrays {
    const mesh_triangle *triangles = nullptr;  // T, triangle t at t - 1
    int64_t triangle_count = 0;
    const int64_t *triangle_nodes = nullptr;  // 3T node tags
    const int32_t *edges = nullptr;           // E rows of edge_columns, row-major
    int64_t edge_count = 0;
    int32_t edge_columns = 3;
    const int64_t *node_tags = nullptr;        // N, ascending
    const double *node_coordinates = nullptr;  // 3N, x, y, z of node_tags[i]
    int64_t node_count = 0;
    std::vector<region_entry> regions;    // every region a triangle names
    std::vector<surface_entry> surfaces;  // any order; a surface not here has no name
};

struct settings {
    double frequency_hz = 0;                // above 0
    double unit_m = 1;                      // metres per model unit, above 0
    std::map<int32_t, material> materials;  // by region; any other region is vacuum
    // How the caller's front end names an option in the reasons and errors
    // (the mesh size advised, the unit): the program's flags, Python's
    // arguments; the fields' names when not set.
    std::string (*name_option)(prep::option key, const std::string &value) = prep::field_words;
};

// What the measurement found, before the unknowns are known. report() turns
// it into check.json.
struct measurement {
    nlohmann::ordered_json partial;  // check.json without the unknowns
    bool fit = true;
    std::vector<std::string> reasons;  // what failed, one sentence each
    std::vector<std::string> notes;    // what the user should know, not a failure
    // Per triangle: its longest side over λ/10 of its own regions (the
    // shortest wavelength among those taking basis functions on its
    // sides); 0 where no region takes basis functions.
    std::vector<float> triangle_ratio;
    std::vector<int32_t> slivers;    // every sliver's triangle number, ascending
    std::vector<std::string> table;  // the per-region lines for standard error
};

// Refuses, by input_error, a frequency or unit at or below 0 (or not a
// finite number), a material for a region that is not in mesh.regions or is
// filled with metal, and settings under which a region's wavelength
// (2π/|k|) is not a finite length above 0. Cheap: callers run it before
// they write anything.
void validate(const mesh_arrays &mesh, const settings &s);

// Measures every edge and triangle, in O(T + E) time on up to 8 threads,
// after validate()'s checks (which it runs too). Throws input_error as
// validate() does and for a triangle whose region is not in mesh.regions or
// an edge naming a triangle the mesh lacks, and std::runtime_error for a
// node tag without coordinates. A figure of the result that is not a finite
// number (an edge length or a length in wavelengths past the range of a
// double) is an input_error naming it, never a verdict.
measurement measure(const mesh_arrays &mesh, const settings &s);

// check.json: the measurement with "unknowns" (the model's basis functions)
// and "dense_matrix_bytes" (16 N², a dense complex double matrix).
nlohmann::ordered_json report(const measurement &m, int64_t unknowns);

// The one-line verdict for standard error, without a trailing newline.
std::string verdict_line(const measurement &m, int64_t unknowns, double frequency_hz);

// The number of global basis-function numbers a filling pass over every
// edge would hand out, found by the filling routines on one edge at a time
// into a small scratch list that is thrown away: no lists are kept, and
// memory stays small. The two-triangle warnings go to log when it is given,
// each edge once. Throws input_error for a triangle naming a region below 0.
int64_t count_unknowns(const mesh_arrays &mesh, core::warning_log *log = nullptr);

}  // namespace kestrom::check
