#include "kestrom/prep.hpp"

#include "coincident_check.hpp"
#include "crossing_check.hpp"
#include "curve_check.hpp"
#include "edge_table.hpp"
#include "finite_check.hpp"
#include "kestrom.hpp"
#include "mesh_index.hpp"
#include "mesh_size_note.hpp"
#include "name_rules.hpp"
#include "option_checks.hpp"
#include "part_file.hpp"
#include "passes/passes.hpp"
#include "reader_process.hpp"
#include "sides.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

namespace kestrom::prep {

static_assert(max_region == core::max_region_number,
              "the preparation takes the regions that the whole passes take");

surface_mesh prepared_mesh::describe() const {
    return {kestrom::describe(triangles.data(), 1, static_cast<int64_t>(triangles.size())),
            kestrom::describe(edges.data(), 1, edge_count(), 0, edge_columns, order::row_major)};
}

namespace {

// The preparation of a whole model, or with exchange of one part of a split
// mesh (its steps before the sides each part's own, which stop every part
// when one fails).
prepared_mesh prepare_with(model m, const options &opts, const progress &report, side_exchange *exchange) {
    // The reader that handed the model over was ended without a wait; the
    // kernel frees its memory beside this work, and it is waited for after.
    struct reader_waiter {
        ~reader_waiter() { wait_for_released_readers(true); }
    } wait_for_reader;
    refuse_unfit_options(opts);
    if (report.stage) report.stage("sides");
    mesh_index ix;
    auto first_steps = [&] {
        check_finite_nodes(m);
        check_metal_names(m.physical_groups, opts, m.bodies);
        sort_nodes(m);
        ix = index_mesh(m);
    };
    if (exchange) exchange->step(first_steps);
    else first_steps();
    if (m.meshed_here && report.say)
        if (const auto note = mesh_size_note(m, ix, opts.mesh_size)) report.say(*note);
    prepared_mesh out;
    // The edge table needs nothing of the sides, so it is built meanwhile
    // (its own members of out, no progress calls off this thread); its
    // faults come after the sides', as in stage order.
    std::exception_ptr table_fault;
    double table_seconds = 0;
    auto build_table = [&] {
        const auto started = std::chrono::steady_clock::now();
        try {
            build_edge_table(m, ix, out, {});
        } catch (...) {
            table_fault = std::current_exception();
        }
        table_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    std::thread table;
    try {
        table = std::thread(build_table);
    } catch (const std::system_error &) {
    }
    struct joiner {
        std::thread &t;
        ~joiner() {
            if (t.joinable()) t.join();
        }
    } wait_for_table{table};
    // The checks for surfaces lying on one another and for surfaces
    // crossing one another need nothing of the sides either, and run on
    // threads of their own; their faults come first, in this order, as
    // they are what makes the sides come out wrong.
    struct check_thread {
        std::exception_ptr fault;
        std::thread thread;
        ~check_thread() {
            if (thread.joinable()) thread.join();
        }
        void start(const std::function<void()> &check) {
            auto run = [this, check] {
                try {
                    check();
                } catch (...) {
                    fault = std::current_exception();
                }
            };
            try {
                thread = std::thread(run);
            } catch (const std::system_error &) {
                run();
            }
        }
        void finish() {
            if (thread.joinable()) thread.join();
            if (fault) std::rethrow_exception(fault);
        }
    } coincident, crossing;
    // A part of a split mesh is checked over every part before (the
    // caller's check_surfaces_across_parts()).
    if (!exchange) {
        coincident.start([&] { check_coincident_surfaces(m, ix); });
        crossing.start([&] { check_crossing_surfaces(m, ix); });
    }
    try {
        check_curves(m, ix, report);
        work_out_sides(m, ix, opts, report, out, exchange);
    } catch (...) {
        coincident.finish();
        crossing.finish();
        throw;
    }
    coincident.finish();
    crossing.finish();
    if (report.say) {
        const bool any_metal =
            std::any_of(out.triangles.begin(), out.triangles.end(),
                        [](const mesh_triangle &t) { return t.face_kind != FACE_INTERFACE; }) ||
            std::any_of(out.regions.begin(), out.regions.end(),
                        [](const region_info &r) { return r.metal_filled; });
        for (const message &note :
             name_notes(m.physical_groups, m.surfaces, opts, out.unknown_names, any_metal))
            report.say(note);
    }

    if (report.stage) report.stage("edge table");
    if (table.joinable()) table.join();
    else build_table();
    if (table_fault) std::rethrow_exception(table_fault);
    if (report.own_time) report.own_time("edge table", table_seconds);
    if (report.advance) report.advance(out.edge_count(), out.edge_count());
    // The region around each group of a surface mesh: on the other side of
    // a triangle only it lists (the same region on both sides of a sheet).
    for (surface_body &b : m.bodies) {
        const mesh_triangle &t = out.triangles[static_cast<std::size_t>(b.probe_triangle)];
        b.around = b.region != 0 && t.region_a == b.region ? t.region_b : t.region_a;
    }
    out.bodies = std::move(m.bodies);
    out.node_tags = std::move(m.node_tags);
    out.node_coordinates = std::move(m.node_coordinates);
    out.triangle_nodes = std::move(m.triangle_nodes);
    return out;
}

}  // namespace

prepared_mesh prepare_model(model m, const options &opts, const progress &report) {
    return prepare_with(std::move(m), opts, report, nullptr);
}

prepared_mesh prepare_part(model m, const options &opts, const progress &report, side_exchange &exchange) {
    return prepare_with(std::move(m), opts, report, &exchange);
}

prepared_mesh prepare(const std::string &path, const options &opts, const progress &report) {
    return prepare_model(read_model(path, opts, report), opts, report);
}

}  // namespace kestrom::prep
