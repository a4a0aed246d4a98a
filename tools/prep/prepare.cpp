#include "kestrom/prep.hpp"

#include "coincident_check.hpp"
#include "curve_check.hpp"
#include "edge_table.hpp"
#include "kestrom.hpp"
#include "mesh_index.hpp"
#include "passes/passes.hpp"
#include "sides.hpp"

#include <exception>
#include <system_error>
#include <thread>

namespace kestrom::prep {

static_assert(max_region == core::max_region_number,
              "the preparation takes the regions that the whole passes take");

surface_mesh prepared_mesh::describe() const {
    return {kestrom::describe(triangles.data(), 1, static_cast<int64_t>(triangles.size())),
            kestrom::describe(edges.data(), 1, edge_count(), 0, edge_columns, order::row_major)};
}

prepared_mesh prepare_model(model m, const options &opts, const progress &report) {
    if (report.stage) report.stage("sides");
    sort_nodes(m);
    const mesh_index ix = index_mesh(m);
    prepared_mesh out;
    // The edge table needs nothing of the sides, so it is built meanwhile
    // (its own members of out, no progress calls off this thread); its
    // faults come after the sides', as in stage order.
    std::exception_ptr table_fault;
    auto build_table = [&] {
        try {
            build_edge_table(m, ix, out, {});
        } catch (...) {
            table_fault = std::current_exception();
        }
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
    // The check for surfaces lying on one another needs nothing of the
    // sides either; its fault comes first, as it is what makes the sides
    // come out wrong.
    std::exception_ptr overlap_fault;
    auto check_overlap = [&] {
        try {
            check_coincident_surfaces(m, ix);
        } catch (...) {
            overlap_fault = std::current_exception();
        }
    };
    std::thread overlap;
    try {
        overlap = std::thread(check_overlap);
    } catch (const std::system_error &) {
        check_overlap();
    }
    joiner wait_for_overlap{overlap};
    try {
        check_curves(m, ix, report);
        work_out_sides(m, ix, opts, report, out);
    } catch (...) {
        if (overlap.joinable()) overlap.join();
        if (overlap_fault) std::rethrow_exception(overlap_fault);
        throw;
    }
    if (overlap.joinable()) overlap.join();
    if (overlap_fault) std::rethrow_exception(overlap_fault);

    if (report.stage) report.stage("edge table");
    if (table.joinable()) table.join();
    else build_table();
    if (table_fault) std::rethrow_exception(table_fault);
    if (report.advance) report.advance(out.edge_count(), out.edge_count());
    out.node_tags = std::move(m.node_tags);
    out.node_coordinates = std::move(m.node_coordinates);
    out.triangle_nodes = std::move(m.triangle_nodes);
    return out;
}

prepared_mesh prepare(const std::string &path, const options &opts, const progress &report) {
    return prepare_model(read_model(path, opts, report), opts, report);
}

}  // namespace kestrom::prep
