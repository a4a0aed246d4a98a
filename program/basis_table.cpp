#include "basis_table.hpp"

#include "passes/basis_block.hpp"
#include "passes/region_span.hpp"
#include "passes/slices.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>
#include <string>

namespace kestrom::program {

namespace {

// Passes run in slices of this many edges, so that progress can be shown
// between them.
constexpr int64_t slice_edges = 1 << 18;

// The edges in slices: edge_order's, or 1..total, whose slices' numbers are
// written into one buffer of a slice's length, not a list of every edge.
template <class Pass>
void run_in_slices(int64_t total, const int32_t *edge_order, const char *name, const pass_progress &progress,
                   Pass &&pass) {
    if (progress) progress(name, 0, total);
    std::vector<int32_t> order(edge_order ? 0 : static_cast<std::size_t>(std::min(slice_edges, total)));
    for (int64_t first = 0; first < total; first += slice_edges) {
        const int64_t count = std::min(slice_edges, total - first);
        if (edge_order) {
            pass(core::edge_sequence{edge_order + first, count});
        } else {
            std::iota(order.begin(), order.begin() + count, static_cast<int32_t>(first + 1));
            pass(core::edge_sequence{order.data(), count});
        }
        if (progress) progress(name, first + count, total);
    }
}

// The counting pass over the edges (edge_order's, or 1..total) into span
// and log. Its counts add up over any split of the edges, so each round of
// slices is counted on several threads, each slice into region records of
// its own that are summed into span's afterwards; the warnings are sorted
// later, so their order does not matter. With many region numbers (whose
// records each slice would need) it is one walk.
void count_in_slices(int64_t total, const int32_t *edge_order, const surface_mesh &records,
                     core::region_span &span, core::warning_log &log, const pass_progress &progress) {
    const int64_t threads = span.size() <= (int64_t{1} << 16) ? core::slice_count(total) : 1;
    if (threads == 1) {
        run_in_slices(total, edge_order, "counting", progress,
                      [&](core::edge_sequence s) { core::count_pass(records, span.set, s, &log); });
        return;
    }
    const auto last_region = static_cast<int32_t>(span.size() - 1);
    std::vector<std::unique_ptr<core::region_span>> spans;
    std::vector<core::warning_log> logs(static_cast<std::size_t>(threads));
    for (int64_t k = 1; k < threads; ++k) spans.push_back(std::make_unique<core::region_span>(last_region));
    std::vector<std::vector<int32_t>> numbers(static_cast<std::size_t>(threads));
    if (progress) progress("counting", 0, total);
    for (int64_t round = 0; round < total; round += threads * slice_edges) {
        core::run_slices(threads, [&](int64_t k) {
            const int64_t first = round + k * slice_edges;
            if (first >= total) return;
            const int64_t count = std::min(slice_edges, total - first);
            const int32_t *edges = edge_order ? edge_order + first : nullptr;
            if (!edge_order) {
                std::vector<int32_t> &own = numbers[static_cast<std::size_t>(k)];
                own.resize(static_cast<std::size_t>(count));
                std::iota(own.begin(), own.end(), static_cast<int32_t>(first + 1));
                edges = own.data();
            }
            region_set &set = k == 0 ? span.set : spans[static_cast<std::size_t>(k) - 1]->set;
            core::count_pass(records, set, core::edge_sequence{edges, count},
                             &logs[static_cast<std::size_t>(k)]);
        });
        if (progress) progress("counting", std::min(total, round + threads * slice_edges), total);
    }
    for (const std::unique_ptr<core::region_span> &other : spans)
        for (std::size_t r = 0; r < span.records.size(); ++r) {
            span.records[r].count_1 += other->records[r].count_1;
            span.records[r].count_2 += other->records[r].count_2;
        }
    for (const core::warning_log &l : logs) {
        log.superfluous_metal.insert(log.superfluous_metal.end(), l.superfluous_metal.begin(),
                                     l.superfluous_metal.end());
        log.redundant_interface.insert(log.redundant_interface.end(), l.redundant_interface.begin(),
                                       l.redundant_interface.end());
    }
}

}  // namespace

basis_table build_basis_table(const prep::prepared_mesh &mesh, const surface_mesh &records, int32_t start,
                              int32_t source_id, const pass_progress &progress, const row_placement &place,
                              const int32_t *edge_order) {
    if (start < 0)
        throw prep::model_error("--start " + std::to_string(start) +
                                " is below 0: global basis numbers start at 0 or above");
    // The region set spans region 0 to the highest region any triangle or
    // the model names, so that every record the routines look up exists.
    std::vector<int32_t> named;
    for (const prep::region_info &r : mesh.regions) named.push_back(r.region);
    const core::region_extent extent =
        core::region_extent_of(named, mesh.triangles.data(), static_cast<int64_t>(mesh.triangles.size()));
    if (extent.triangle_below_zero >= 0)
        throw prep::model_error(
            "a triangle of surface " +
            std::to_string(mesh.triangles[static_cast<std::size_t>(extent.triangle_below_zero)].surface_tag) +
            " names a region below 0");
    core::region_span span(extent.last);
    region_set &set = span.set;

    const int64_t edges = mesh.edge_count();

    basis_table table;
    core::warning_log log;
    count_in_slices(edges, edge_order, records, span, log, progress);

    // Rows by region, then list: each list is a strided window of the block
    // that starts at column 2 of its first row.
    int64_t rows = 0;
    for (const region_basis &b : span.records) rows += int64_t{b.count_1} + b.count_2;
    if (rows > std::numeric_limits<int32_t>::max())
        throw prep::model_error("the model has " + std::to_string(rows) +
                                " basis rows, more than 32-bit indices can number");
    // Refused before any row is placed: a number past int32 would wrap.
    if (!core::numbering_fits(start, rows))
        throw prep::model_error("numbered on from --start " + std::to_string(start) + ", the model's " +
                                std::to_string(rows) +
                                " basis rows could take global numbers past 2147483647; the "
                                "largest --start for this model is " +
                                std::to_string(std::numeric_limits<int32_t>::max() - rows));
    table.row_count = rows;
    if (place) {
        table.rows = place(rows);
    } else {
        table.owned_rows.reset(new int32_t[static_cast<std::size_t>(rows) * TABLE_COLUMNS]);
        table.rows = table.owned_rows.get();
    }
    // Each list's segment of the block, in block order.
    const std::vector<core::block_segment> segments =
        core::place_lists(span.records.data(), span.size(), 0, table.rows);
    core::label_block(table.rows, rows, segments);
    for (const prep::region_info &r : mesh.regions) {
        const region_basis &b = span[r.region];
        table.counts.push_back({r.region, b.count_1, b.count_2});
    }

    span.clear_counts();
    set.basis_total = start;
    run_in_slices(edges, edge_order, "filling", progress, [&](core::edge_sequence s) {
        core::fill_pass(records, set, s, source_id, span.seen.data(), span.seq.data(), nullptr);
    });
    table.basis_total = set.basis_total;
    log.unique();
    table.warnings = std::move(log);
    return table;
}

}  // namespace kestrom::program
