// kestrom: from a Gmsh model to every region's basis lists.
#include "interruption.hpp"
#include "option_rules.hpp"
#include "program.hpp"

#include "kestrom/check.hpp"
#include "kestrom/prep.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    namespace prep = kestrom::prep;
    using kestrom::program::by_rule;
    using kestrom::program::whole_number;
    kestrom::program::handle_interruptions();
    kestrom::program::die_with_caller();
    kestrom::program::run_settings s;
    CLI::App app{
        "Reads a Gmsh model, works out the regions on both sides of every triangle and\n"
        "writes every region's RWG basis lists, with junction edges handled and the\n"
        "model's flaws reported.",
        "kestrom"};
    app.add_option("INPUT", s.input,
                   "a .msh mesh in MSH 4 (MSH 2 stores no volumes' surfaces and "
                   "is refused), a .geo, .step or .brep model, meshed in 2D first, "
                   "or a surface mesh (.stl, or NASTRAN .bdf or .nas) whose closed groups are the bodies")
        ->required();
    app.add_option("-o,--output", s.output_dir, "the output folder, replaced only by a complete new one")
        ->required();
    app.add_option("--start", s.start, "first value of basis_total")
        ->capture_default_str()
        ->check(whole_number(0, INT32_MAX, "a whole number from 0 to 2147483647"));
    app.add_option("--source-id", s.source_id, "value of the source column of every row")
        ->capture_default_str()
        ->check(kestrom::program::int32_number());
    app.add_option("--inactive", s.model.inactive_regions, "a region whose side flags are 0 (repeatable)")
        ->check(by_rule(prep::inactive_region_fits, prep::inactive_region_words));
    app.add_option("--metal", s.model.metal_names,
                   "a physical surface name that counts as metal, besides \"metal\" (repeatable)");
    app.add_option("--mesh-size", s.model.mesh_size, "element size for a model meshed here")
        ->check(by_rule(prep::mesh_size_fits, prep::mesh_size_words));
    app.add_option("--threads", s.model.threads,
                   "threads for meshing a model, 0 for one per core, up to 16 (the mesh is the same "
                   "on any number)")
        ->capture_default_str()
        ->check(by_rule(prep::threads_fit, prep::threads_words));
    app.add_option("--merge-tolerance", s.model.merge_tolerance,
                   "for a surface mesh: nodes closer than this fraction of the model's size are one node")
        ->capture_default_str()
        ->check(by_rule(prep::merge_tolerance_fits, prep::merge_tolerance_words));
    std::string order = "table";
    app.add_option("--order", order,
                   "the order both passes take the edges in: table (the edge table's) or hilbert "
                   "(along a Hilbert curve through the edges' midpoints, so that nearby basis "
                   "functions get nearby global numbers)")
        ->capture_default_str()
        ->check(CLI::IsMember({"table", "hilbert"}));
    app.add_flag("--solver-arrays", s.solver_arrays,
                 "write unknowns.npy (each unknown's centre and radius) and every region's "
                 "triangle incidence (incidence_*.npy) too");
    app.add_option("--timeout", s.model.timeout_seconds,
                   "the longest Gmsh may take to read and mesh the model, in seconds (default: no limit)")
        ->check(by_rule(prep::timeout_fits, prep::timeout_words));
    app.add_option("--max-triangles", s.model.max_triangles,
                   "the most triangles taken (default: one per KiB of this machine's memory)")
        ->check(by_rule(prep::max_triangles_fit, prep::max_triangles_words));
    app.add_flag("--trust-geo", s.model.trust_geo,
                 "read a .geo as it is, unsandboxed: its commands may run programs and write files");
    app.add_flag("--csv", s.csv, "write basis.csv too");
    app.add_flag("--text", s.text, "write triangles.txt and edges.txt too");
    bool no_view = false;
    app.add_flag("--no-view", no_view, "skip basis.pos and basis_faces.pos, the picture");
    app.add_flag("-q,--quiet", s.quiet, "no progress on standard error");
    app.add_flag("--prepare-only", s.prepare_only,
                 "write only the model's arrays and a summary, without the passes");
    app.add_option("--report", s.report,
                   "write the run's notes and its failure, if any, to this file as JSON");
    std::string frequency, unit;
    std::vector<std::string> materials;
    CLI::Option *frequency_option =
        app.add_option("--frequency", frequency,
                       "check the mesh for this frequency in Hz: check.json, the check's views and a "
                       "verdict");
    app.add_option("--material", materials,
                   "REGION=EPS[,MU], a region's relative permittivity and permeability for the "
                   "check, complex as 4-0.1j (fields vary as e^{jwt}: a lossy one has a negative "
                   "imaginary part); other regions are vacuum (repeatable)");
    CLI::Option *unit_option =
        app.add_option("--unit", unit, "metres per model length unit for the check (default 1)");
    app.add_flag("--check-only", s.check_only,
                 "prepare and check, write check.json and the picture only, exit 0 when the mesh "
                 "is fit for the frequency and 3 when it is not");
    app.set_version_flag("--version", "kestrom " KESTROM_VERSION_STRING);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // CLI11 prints help and version to standard output and errors to
        // standard error; every usage error is status 2.
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    s.view = !no_view;
    s.hilbert_order = order == "hilbert";
    // The check's values are read here, so that a bad one is one line.
    try {
        namespace check = kestrom::check;
        // Given, even as "": an empty value is refused as not a number, not
        // taken for a missing option.
        const bool has_frequency = frequency_option->count() > 0, has_unit = unit_option->count() > 0;
        if (!has_frequency && (s.check_only || !materials.empty() || has_unit))
            throw check::input_error(std::string(s.check_only         ? "--check-only"
                                                 : !materials.empty() ? "--material"
                                                                      : "--unit") +
                                     " needs --frequency");
        if (s.check_only && (s.csv || s.text))
            throw kestrom::check::input_error(std::string("--check-only writes no lists: leave out ") +
                                              (s.csv ? "--csv" : "--text"));
        if (has_frequency && s.prepare_only)
            throw check::input_error("--prepare-only runs no check: leave out --frequency");
        auto real = [](const std::string &option, const std::string &text) {
            const std::complex<double> v = check::parse_number(text);
            if (v.imag() != 0 || !(v.real() > 0))
                throw check::input_error(option + " must be a number above 0, not " + text);
            return v.real();
        };
        if (has_frequency) s.check.frequency_hz = real("--frequency", frequency);
        if (has_unit) s.check.unit_m = real("--unit", unit);
        for (const std::string &m : materials) {
            const auto [region, material] = check::parse_material(m);
            if (!s.check.materials.emplace(region, material).second)
                throw check::input_error("--material: region " + std::to_string(region) + " is given twice");
        }
    } catch (const kestrom::check::input_error &e) {
        std::fprintf(stderr, "kestrom: %s\n", e.what());
        return 2;
    }
    return kestrom::program::run(s);
}
