#include "program.hpp"

#include "basis_table.hpp"
#include "check_view.hpp"
#include "interruption.hpp"
#include "model_check.hpp"
#include "npy.hpp"
#include "option_names.hpp"
#include "output_dir.hpp"
#include "progress.hpp"
#include "report_file.hpp"
#include "solver_arrays.hpp"
#include "summary.hpp"
#include "text_outputs.hpp"
#include "view.hpp"
#include "warning_report.hpp"
#include "words/words.hpp"

#include <algorithm>
#include <array>
#ifdef __GLIBC__
#  include <malloc.h>
#endif
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kestrom::program {

namespace {

prep::progress progress_of(stage_progress &stages) {
    prep::progress p;
    // What the preparation counts within a stage: in the reading, the
    // surfaces of a model meshed here.
    auto unit = std::make_shared<std::string>();
    p.stage = [&stages, unit](const std::string &stage) {
        *unit = stage == "reading" ? "surfaces meshed" : "";
        // The edge table is built while the sides are worked out, so its
        // stage is only the wait for it, and it is given the table's own
        // time; the sides' line waits for it only to state the regions,
        // known once the preparation returns.
        if (stage == "edge table") stages.hold();
        stages.begin(stage);
    };
    p.advance = [&stages, unit](int64_t done, int64_t total) { stages.advance(done, total, *unit); };
    p.say = [&stages](const prep::message &note) { stages.quiet_note(note); };
    p.own_time = [&stages](const std::string &stage, double seconds) { stages.own_time(stage, seconds); };
    return p;
}

// Hands the memory that the preparation's working arrays took and gave back
// to the system. The allocator keeps freed blocks below its trimming
// threshold (tens of megabytes, raised as large blocks come and go) for
// reuse; the rows, placed next, are mapped apart from the heap and would
// not reuse them, so they would only add to the run's peak. (On a thread of
// its own it would gain nothing: it holds the heap's lock while it clears
// the pages, and the next stage's first allocation waits for it.)
void release_free_memory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

// The model's node arrays: each triangle's node tags, and tag, x, y, z of
// each node.
void write_node_arrays(const output_dir &out, const prep::prepared_mesh &mesh) {
    write_npy(out.file("triangle_nodes.npy"), npy_type::int64,
              {static_cast<int64_t>(mesh.triangle_nodes.size()), 3}, mesh.triangle_nodes.data());
    // Made a piece at a time: a whole copy would add to the run's peak
    // memory while the rows are being filled.
    const std::size_t node_count = mesh.node_tags.size();
    npy_stream nodes(out.file("nodes.npy"), npy_type::float64, {static_cast<int64_t>(node_count), 4});
    constexpr std::size_t piece_nodes = 1 << 15;
    std::vector<double> piece(4 * std::min(node_count, piece_nodes));
    for (std::size_t first = 0; first < node_count; first += piece_nodes) {
        const std::size_t count = std::min(piece_nodes, node_count - first);
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t i = first + j;
            piece[4 * j] = static_cast<double>(mesh.node_tags[i]);
            for (int k = 0; k < 3; ++k) piece[4 * j + 1 + k] = mesh.node_coordinates[3 * i + k];
        }
        nodes.write(piece.data(), 4 * count * sizeof(double));
    }
    nodes.finish();
}

// The records the routines read: triangle records and edge table.
void write_record_arrays(const output_dir &out, const prep::prepared_mesh &mesh) {
    write_npy(out.file("triangles.npy"), npy_type::int32, {static_cast<int64_t>(mesh.triangles.size()), 6},
              mesh.triangles.data());
    write_npy(out.file("edges.npy"), npy_type::int32, {mesh.edge_count(), mesh.edge_columns},
              mesh.edges.data());
}

// Only the picture and the model check read the nodes after their arrays are
// written, and the places of the unknowns the nodes alone: without them
// their memory goes back before the rows fill up (a fifth of the mesh's).
void release_nodes(prep::prepared_mesh &mesh, bool keep_node_places) {
    if (!keep_node_places) {
        std::vector<int64_t>().swap(mesh.node_tags);
        std::vector<double>().swap(mesh.node_coordinates);
    }
    std::vector<std::array<int64_t, 3>>().swap(mesh.triangle_nodes);
}

solver::node_places places_of(const prep::prepared_mesh &mesh) {
    return {mesh.node_tags.data(), mesh.node_coordinates.data(), static_cast<int64_t>(mesh.node_tags.size())};
}

// The edges along a Hilbert curve through their midpoints.
std::vector<int32_t> hilbert_order_of(const prep::prepared_mesh &mesh) {
    try {
        return solver::hilbert_edge_order(mesh.edges.data(), mesh.edge_count(), mesh.edge_columns,
                                          places_of(mesh));
    } catch (const std::invalid_argument &e) {
        throw prep::model_error(e.what());
    }
}

void write_edge_order(const output_dir &out, const std::vector<int32_t> &order) {
    write_npy(out.file("edge_order.npy"), npy_type::int32, {static_cast<int64_t>(order.size())},
              order.data());
}

// Each unknown's centre and radius.
void write_unknowns(const output_dir &out, const prep::prepared_mesh &mesh, const basis_table &table,
                    int32_t start) {
    const int64_t unknowns = int64_t{table.basis_total} - start;
    std::vector<double> places(static_cast<std::size_t>(4 * unknowns));
    solver::unknown_places(table.rows, table.row_count, start + 1, table.basis_total, places_of(mesh),
                           places.data());
    write_npy(out.file("unknowns.npy"), npy_type::float64, {unknowns, 4}, places.data());
}

// Every region's triangle incidence as compressed rows. Returns the entries.
int64_t write_incidence(const output_dir &out, const prep::prepared_mesh &mesh, const basis_table &table) {
    std::vector<int32_t> regions;
    for (const prep::region_info &r : mesh.regions) regions.push_back(r.region);
    const auto triangles = static_cast<int64_t>(mesh.triangles.size());
    const solver::incidence_counts counts =
        solver::count_incidence(table.rows, table.row_count, regions, triangles);
    write_npy(out.file("incidence_offsets.npy"), npy_type::int64,
              {static_cast<int64_t>(regions.size()), triangles + 1}, counts.offsets.data());
    // Filled in place, as the rows are: the entries are never held twice.
    const std::vector<int64_t> entries{counts.entries()};
    npy_mapping rows(out.file("incidence_rows.npy"), npy_type::int32, entries);
    npy_mapping halves(out.file("incidence_halves.npy"), npy_type::int8, entries);
    npy_mapping numbers(out.file("incidence_numbers.npy"), npy_type::int32, entries);
    solver::fill_incidence(table.rows, table.row_count, regions, triangles, counts,
                           static_cast<int32_t *>(rows.data()), static_cast<int8_t *>(halves.data()),
                           static_cast<int32_t *>(numbers.data()));
    rows.finish();
    halves.finish();
    numbers.finish();
    return counts.entries();
}

// The edge order the passes took and the renumbering against the edge
// table's order, both ways.
void write_renumbering(const output_dir &out, const prep::prepared_mesh &mesh, const basis_table &table,
                       int32_t start, const std::vector<int32_t> &edge_order) {
    const int64_t unknowns = int64_t{table.basis_total} - start;
    write_edge_order(out, edge_order);
    npy_mapping to_default(out.file("to_default.npy"), npy_type::int32, {unknowns});
    npy_mapping from_default(out.file("from_default.npy"), npy_type::int32, {unknowns});
    solver::default_numbering(table.rows, table.row_count, mesh.edge_count(), start + 1, table.basis_total,
                              static_cast<int32_t *>(to_default.data()),
                              static_cast<int32_t *>(from_default.data()));
    to_default.finish();
    from_default.finish();
}

// What a fast solver reads beside the rows: each unknown's place and the
// triangle incidence (when asked for), the renumbering (with an edge order
// of the passes' own); they only read the rows and the nodes, and are made
// side by side.
void write_beside_rows(const run_settings &s, const output_dir &out, const prep::prepared_mesh &mesh,
                       const basis_table &table, const std::vector<int32_t> &edge_order,
                       stage_progress &stages) {
    stages.begin(s.solver_arrays ? "incidence" : "renumbering");
    int64_t entries = 0;
    {
        std::exception_ptr failed[2];
        auto guarded = [](std::exception_ptr &failure, auto work) {
            return [&failure, work] {
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
            };
        };
        std::vector<std::thread> beside;
        const std::function<void()> work[2] = {guarded(failed[0],
                                                       [&] {
                                                           if (s.solver_arrays)
                                                               write_unknowns(out, mesh, table, s.start);
                                                       }),
                                               guarded(failed[1], [&] {
                                                   if (!edge_order.empty())
                                                       write_renumbering(out, mesh, table, s.start,
                                                                         edge_order);
                                               })};
        for (const std::function<void()> &w : work) {
            try {
                beside.emplace_back(w);
            } catch (const std::system_error &) {
                w();  // no thread to be had: done here
            }
        }
        struct join_all {
            std::vector<std::thread> &threads;
            ~join_all() {
                for (std::thread &t : threads)
                    if (t.joinable()) t.join();
            }
        } join_beside{beside};
        if (s.solver_arrays) entries = write_incidence(out, mesh, table);
        for (std::thread &t : beside) t.join();
        for (const std::exception_ptr &f : failed)
            if (f) std::rethrow_exception(f);
    }
    const int64_t unknowns = int64_t{table.basis_total} - s.start;
    stages.end(s.solver_arrays ? words::thousands(entries) + " entries, " + words::thousands(unknowns) +
                                     " unknowns' places"
                               : counted(unknowns, "unknown"));
}

void write_json(const std::string &path, const nlohmann::ordered_json &j) {
    const std::string text = j.dump(2) + "\n";
    write_file(path, text.data(), text.size());
}

// What a person at the terminal reads first: the regions and their counts.
void print_result(const prep::prepared_mesh &mesh, const basis_table &table, int32_t start,
                  const core::junction_census &junctions, const std::string &dir) {
    if (!mesh.bodies.empty()) std::fputs(body_table(mesh.bodies).c_str(), stdout);
    std::printf("%s, %s, %s (basis_total %d)\n",
                counted(static_cast<int64_t>(mesh.triangles.size()), "triangle").c_str(),
                counted(mesh.edge_count(), "edge").c_str(),
                counted(static_cast<int64_t>(table.basis_total) - start, "basis function").c_str(),
                table.basis_total);
    std::fputs(region_table(mesh.regions, table.counts).c_str(), stdout);
    std::printf("junction edges: %s single region, %s all interface, %s mixed\n",
                words::thousands(junctions.single_region).c_str(),
                words::thousands(junctions.all_interface).c_str(), words::thousands(junctions.mixed).c_str());
    std::printf("warned edges: %s superfluous metal, %s redundant interface\n",
                words::thousands(static_cast<int64_t>(table.warnings.superfluous_metal.size())).c_str(),
                words::thousands(static_cast<int64_t>(table.warnings.redundant_interface.size())).c_str());
    std::printf("written to %s\n", dir.c_str());
}

// The model as the runs take it: prepared, with what its groups tell.
struct prepared_model {
    prep::prepared_mesh mesh;
    std::vector<check::surface_entry> named_surfaces;  // the names the check gives surfaces
    bool physical_surfaces = false;                    // whether the model has any
    std::vector<int32_t> edge_order;                   // with --order hilbert; else empty
};

// Reading, sides and edge table, each a stage.
prepared_model read_and_prepare(const run_settings &s, stage_progress &stages) {
    const prep::progress report = progress_of(stages);
    prep::model model = prep::read_model(s.input, s.model, report);
    stages.end(counted(static_cast<int64_t>(model.triangle_nodes.size()), "triangle") + ", " +
               counted(static_cast<int64_t>(model.node_tags.size()), "node"));
    // The model check's surface names need the groups, which the
    // preparation consumes.
    const std::vector<prep::physical_group> groups = model.physical_groups;
    const std::vector<prep::surface_entity> surfaces = model.surfaces;
    prepared_model prepared;
    prepared.mesh = prep::prepare_model(std::move(model), s.model, report);
    const prep::prepared_mesh &mesh = prepared.mesh;
    release_free_memory();
    stages.end();
    int64_t metal_filled = 0;
    for (const prep::region_info &r : mesh.regions) metal_filled += r.metal_filled;
    stages.release({{"sides", counted(static_cast<int64_t>(mesh.regions.size()), "region") +
                                  (metal_filled ? " (" + std::to_string(metal_filled) + " metal)" : "")},
                    {"edge table", counted(mesh.edge_count(), "edge")}});
    prepared.named_surfaces = surface_names(groups, surfaces);
    prepared.physical_surfaces =
        std::any_of(groups.begin(), groups.end(), [](const prep::physical_group &g) { return g.dim == 2; });
    if (s.hilbert_order) {
        stages.begin("ordering");
        prepared.edge_order = hilbert_order_of(mesh);
        stages.end(counted(mesh.edge_count(), "edge"));
    }
    return prepared;
}

// --prepare-only: the model's arrays and a summary, without the passes.
int write_prepared(const run_settings &s, stage_progress &stages, const prepared_model &prepared) {
    const prep::prepared_mesh &mesh = prepared.mesh;
    stages.begin("writing");
    output_dir out(s.output_dir);
    write_node_arrays(out, mesh);
    write_record_arrays(out, mesh);
    if (!prepared.edge_order.empty()) write_edge_order(out, prepared.edge_order);
    stages.end();
    nlohmann::ordered_json summary = prepared_summary(mesh, stages.timings());
    // The names the model check gives surfaces, for callers that check
    // the prepared arrays themselves.
    nlohmann::ordered_json named = nlohmann::ordered_json::array();
    for (const check::surface_entry &e : prepared.named_surfaces)
        named.push_back({{"surface", e.surface}, {"name", e.name}});
    summary["surfaces"] = std::move(named);
    write_json(out.file("summary.json"), summary);
    out.commit();
    if (!mesh.bodies.empty()) std::fputs(body_table(mesh.bodies).c_str(), stdout);
    return 0;
}

// The model check's views: their triangles into a file of their own,
// written by a thread beside the passes; their text goes into the picture
// after its own. Made after the output folder, so that the thread is
// joined before the folder goes, on every path.
class check_view_job {
public:
    check_view_job(const prep::prepared_mesh &mesh, const std::optional<check::measurement> &checked)
        : mesh_(mesh), checked_(checked) {}
    check_view_job(const check_view_job &) = delete;
    check_view_job &operator=(const check_view_job &) = delete;
    ~check_view_job() {
        if (writer_.joinable()) writer_.join();
    }

    // Starts the views' file in out; nothing without a check.
    void start(const output_dir &out) {
        if (!checked_) return;
        writer_ = std::thread([this, path = out.file(check_file_name)] {
            try {
                text_ = write_check_views(path, mesh_, checked_->triangle_ratio, checked_->slivers);
            } catch (...) {
                failed_ = std::current_exception();
            }
        });
    }

    // Waits for the views, adds their text to the picture and finishes it.
    void finish_picture(picture_writer &picture) {
        if (writer_.joinable()) writer_.join();
        if (failed_) std::rethrow_exception(failed_);
        picture.add_text(text_);
        picture.finish();
    }

private:
    const prep::prepared_mesh &mesh_;
    const std::optional<check::measurement> &checked_;
    std::string text_;
    std::exception_ptr failed_;
    std::thread writer_;
};

// Joins a thread when it goes out of scope.
struct join_on_exit {
    std::thread &t;
    ~join_on_exit() {
        if (t.joinable()) t.join();
    }
};

// --check-only: the check, the count of unknowns, check.json and the
// picture; status 3 when the mesh is unfit.
int check_only(const run_settings &s, stage_progress &stages, const prepared_model &prepared,
               const check::mesh_arrays &check_input, const std::optional<check::measurement> &checked) {
    const prep::prepared_mesh &mesh = prepared.mesh;
    const surface_mesh records = mesh.describe();
    const core::edge_sequence all_edges{nullptr, mesh.edge_count()};
    stages.begin("numbering");
    core::warning_log warned;
    const int64_t unknowns = check::count_unknowns(check_input, &warned);
    stages.end(counted(unknowns, "unknown"));
    for (const std::string &line : describe_warnings(mesh, warned)) stages.note("warning: " + line);
    stages.begin("writing");
    output_dir out(s.output_dir);
    check_view_job check_views(mesh, checked);
    if (s.view) {
        picture_writer picture(out.file("basis.pos"), mesh);
        check_views.start(out);
        picture.add_edge_views(mesh, core::classify_junctions(records, all_edges), warned);
        check_views.finish_picture(picture);
    }
    write_json(out.file("check.json"), check::report(*checked, unknowns));
    stages.end();
    out.commit();
    tell_check(stages, *checked, unknowns, s.check.frequency_hz, s.quiet);
    return checked->fit ? 0 : 3;
}

// The full run: the arrays, the passes into basis.npy, the picture, the
// optional files, the check's report and the summary.
int full_run(const run_settings &s, stage_progress &stages, prepared_model &prepared,
             const std::optional<check::measurement> &checked) {
    prep::prepared_mesh &mesh = prepared.mesh;
    const std::vector<int32_t> &edge_order = prepared.edge_order;
    const surface_mesh records = mesh.describe();
    const core::edge_sequence all_edges{nullptr, mesh.edge_count()};
    output_dir out(s.output_dir);
    check_view_job check_views(mesh, checked);
    // The picture's face view is written by threads beside the passes and
    // the arrays.
    std::unique_ptr<picture_writer> picture;
    if (s.view) {
        picture = std::make_unique<picture_writer>(out.file("basis.pos"), mesh);
        check_views.start(out);
    }
    // So do the model's own arrays, written by a thread of their own; the
    // passes read only the triangle records and the edge table.
    std::exception_ptr arrays_failed;
    // The picture and the model check's views read the nodes to the end.
    const bool nodes_needed = picture || checked;
    std::thread arrays([&] {
        try {
            write_node_arrays(out, mesh);
            if (!nodes_needed) release_nodes(mesh, s.solver_arrays);
            write_record_arrays(out, mesh);
        } catch (...) {
            arrays_failed = std::current_exception();
        }
    });
    join_on_exit join_arrays{arrays};
    // The rows are filled straight into basis.npy, which is never copied.
    std::unique_ptr<npy_mapping> basis_file;
    const row_placement place = [&](int64_t rows) {
        basis_file = std::make_unique<npy_mapping>(out.file("basis.npy"), npy_type::int32,
                                                   std::vector<int64_t>{rows, TABLE_COLUMNS});
        return static_cast<int32_t *>(basis_file->data());
    };
    stages.begin("counting");
    basis_table table;
    {
        bool filling = false;
        table = build_basis_table(
            mesh, records, s.start, s.source_id,
            [&](const char *pass, int64_t done, int64_t total) {
                // The builder runs both passes: the
                // filling pass opens its own stage.
                if (!filling && pass[0] == 'f') {
                    filling = true;
                    stages.end(counted(mesh.edge_count(), "edge"));
                    stages.begin("filling");
                }
                stages.advance(done, total);
            },
            place, edge_order.empty() ? nullptr : edge_order.data());
    }
    const core::junction_census census = core::count_junction_classes(records, all_edges);
    stages.end(counted(table.row_count, "basis row"));

    for (const std::string &line : describe_warnings(mesh, table.warnings)) stages.note("warning: " + line);
    const std::string no_metal = no_metal_note(mesh, table.warnings, prepared.physical_surfaces);
    if (!no_metal.empty()) stages.note(no_metal);

    stages.begin("writing");
    arrays.join();
    if (arrays_failed) std::rethrow_exception(arrays_failed);
    if (picture) picture->add_edge_views(mesh, core::classify_junctions(records, all_edges), table.warnings);
    if (s.csv) write_basis_csv(out.file("basis.csv"), table);
    if (s.text) {
        write_triangles_text(out.file("triangles.txt"), mesh);
        write_edges_text(out.file("edges.txt"), mesh);
    }
    if (picture) check_views.finish_picture(*picture);
    stages.end();
    if (s.solver_arrays || !edge_order.empty()) write_beside_rows(s, out, mesh, table, edge_order, stages);
    // Unmapping basis.npy's hundreds of megabytes takes a while: it is done
    // beside the summary and the check's report, which read no rows.
    std::exception_ptr unmap_failed;
    std::thread unmapping;
    const auto unmap = [&] {
        try {
            basis_file->finish();
        } catch (...) {
            unmap_failed = std::current_exception();
        }
    };
    try {
        unmapping = std::thread(unmap);
    } catch (const std::system_error &) {
        unmap();
    }
    join_on_exit join_unmapping{unmapping};
    nlohmann::ordered_json summary = run_summary(mesh, table, census, stages.timings());
    summary["order"] = s.hilbert_order ? "hilbert" : "table";
    const int64_t unknowns = int64_t{table.basis_total} - s.start;
    if (checked) {
        const nlohmann::ordered_json report = check::report(*checked, unknowns);
        write_json(out.file("check.json"), report);
        summary["check"] = report;
    }
    write_json(out.file("summary.json"), summary);
    if (unmapping.joinable()) unmapping.join();
    if (unmap_failed) std::rethrow_exception(unmap_failed);
    out.commit();
    // An unfit mesh is told, and the run has gone on as asked.
    if (checked) tell_check(stages, *checked, unknowns, s.check.frequency_hz, s.quiet);
    print_result(mesh, table, s.start, census, s.output_dir);
    return 0;
}

int run_or_throw(const run_settings &s, std::vector<prep::message> &notes) {
    // Before the model is read: a folder that cannot be replaced safely is
    // refused at once.
    check_output_folder(s.output_dir, s.input, s.check_only);
    stage_progress stages(s.quiet, &notes);
    prepared_model prepared = read_and_prepare(s, stages);
    if (s.prepare_only) return write_prepared(s, stages, prepared);

    // The check comes before any output: a material for a region that the
    // model lacks leaves nothing written.
    const check::mesh_arrays check_input = check_arrays(prepared.mesh, prepared.named_surfaces);
    std::optional<check::measurement> checked;
    if (s.check.frequency_hz > 0 || s.check_only) {
        stages.begin("check");
        check::settings in_flags = s.check;
        in_flags.name_option = flag_words;
        checked = check::measure(check_input, in_flags);
        stages.end(counted(checked->partial["edges"].get<int64_t>(), "edge"));
    }
    if (s.check_only) return check_only(s, stages, prepared, check_input, checked);
    return full_run(s, stages, prepared, checked);
}

}  // namespace

int run(const run_settings &settings) {
    // Before any work: a report that would overwrite a file the run reads or
    // writes, or that cannot be written, is refused while nothing is done.
    std::unique_ptr<report_file> report_out;
    if (!settings.report.empty()) {
        try {
            report_out = std::make_unique<report_file>(settings.report, settings.input, settings.output_dir);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "kestrom: %s\n", e.what());
            return 1;
        }
    }
    std::vector<prep::message> notes;
    std::optional<prep::message> error;
    int status = 1;
    try {
        status = run_or_throw(settings, notes);
    } catch (const prep::option_error &e) {
        // A name on the command line that the model lacks: a usage error.
        error = e.words();
        status = 2;
    } catch (const prep::model_error &e) {
        error = e.words();
    } catch (const std::bad_alloc &) {
        error = prep::message("out of memory for this model");
    } catch (const std::exception &e) {
        error = prep::message(e.what());
    }
    if (error && error->parts().empty()) error.reset();  // a failure without words is not told
    // A failure that an interruption caused (its Ctrl-C ends the Gmsh
    // reader too) is not told: the interruption ends the program.
    while (interrupted()) ::pause();
    if (error) std::fprintf(stderr, "kestrom: %s\n", in_program_terms(*error).c_str());
    if (settings.report.empty()) return status;
    // The texts in the program's terms, and the same words with their
    // options as keys, for a caller that names them in its own.
    nlohmann::ordered_json report, texts = nlohmann::ordered_json::array(),
                                   keyed = nlohmann::ordered_json::array();
    for (const prep::message &note : notes) {
        texts.push_back(in_program_terms(note));
        keyed.push_back(keyed_json(note));
    }
    report["notes"] = texts;
    report["error"] = error ? nlohmann::ordered_json(in_program_terms(*error)) : nlohmann::ordered_json();
    report["keyed_notes"] = keyed;
    report["keyed_error"] = error ? keyed_json(*error) : nlohmann::ordered_json();
    try {
        report_out->write(report.dump(2) + "\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kestrom: %s\n", e.what());
        return 1;
    }
    return status;
}

}  // namespace kestrom::program
