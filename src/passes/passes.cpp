// The passes run the routines' own bodies: the two-triangle ones with a
// warning destination of their own, the junction ones, which never warn,
// through the exported entry points.
#include "passes.hpp"

#include "../junction/ring_storage.hpp"
#include "../records/whole_routine.hpp"
#include "../two_triangle/two_triangle_edge.hpp"

#include <algorithm>
#include <cstdint>

namespace kestrom::core {

using detail::two_triangle_warning;

void warning_log::unique() {
    for (std::vector<int32_t> *edges : {&superfluous_metal, &redundant_interface}) {
        std::sort(edges->begin(), edges->end());
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
}

namespace {

// Records the edge under its warning's kind. Out of line: warnings are rare,
// and the passes, compiled whole, would otherwise take in the vector's
// growth.
struct record_warning {
    warning_log *log;
    int32_t edge;
    [[gnu::cold, gnu::noinline]] void operator()(two_triangle_warning w) const {
        if (log == nullptr) return;
        if (w == two_triangle_warning::superfluous_metal) log->superfluous_metal.push_back(edge);
        else if (w == two_triangle_warning::redundant_interface) log->redundant_interface.push_back(edge);
    }
};

// Edges taken out of their table's order (along a space-filling curve, say)
// are rows far apart in memory: the row this many edges ahead is asked for
// early, so that it is on its way while the edges before it are handled.
constexpr int64_t prefetch_ahead = 16;

// Calls body(edge, tri_count, mesh) for every edge of the sequence, with
// the caller's mesh.
template <class Body>
void for_each_edge(const surface_mesh &mesh, edge_sequence edges, Body &&body) {
    for (int64_t i = 0; i < edges.count; ++i) {
        const int32_t edge = edges.edge_order ? edges.edge_order[i] : static_cast<int32_t>(i + 1);
        if (edges.edge_order && i + prefetch_ahead < edges.count)
            __builtin_prefetch(detail::address_2(mesh.edges, edges.edge_order[i + prefetch_ahead], 0));
        const detail::call_site site{"kestrom pass", edge};
        body(edge, detail::edge_cell(site, mesh, edge, EDGE_TRI_COUNT), mesh);
    }
}

// The same over packed rows: each row is handed on as the only row of an
// edge table whose rows start at the edge's number, so the routines find it
// where they look for that edge. Only what differs from row to row is set
// for each.
template <class Body>
void for_each_edge(const packed_edges &edges, Body &&body) {
    surface_mesh one{};
    one.triangles = edges.triangles;
    one.edges.dim[0] = {0, 1, 0};
    one.edges.dim[1] = {0, 0, int64_t{sizeof(int32_t)}};
    const int32_t *row = edges.rows;
    for (int64_t i = 0; i < edges.count; ++i) {
        const int32_t edge = row[0], n = row[1];
        const int64_t columns = EDGE_FIRST_TRIANGLE + 2 * int64_t{n};
        one.edges.base = const_cast<int32_t *>(row + 1);
        one.edges.dim[0].lower_bound = edge;
        one.edges.dim[1].extent = columns;
        body(edge, n, static_cast<const surface_mesh &>(one));
        row += 1 + columns;
    }
}

template <class... Edges>
void count_edges(region_set &set, warning_log *log, const Edges &...edges) {
    for_each_edge(edges..., [&](int32_t edge, int32_t n, const surface_mesh &mesh) {
        if (n == 2)
            detail::count_two_triangle_edge("KESTROM_2_0", edge, mesh, set, record_warning{log, edge});
        else if (n > 2) KESTROM_3_0(&edge, &mesh, &set);
    });
}

template <class... Edges>
void fill_edges(region_set &set, int32_t source_id, int32_t *region_seen, int32_t *region_seq,
                warning_log *log, const Edges &...edges) {
    for_each_edge(edges..., [&](int32_t edge, int32_t n, const surface_mesh &mesh) {
        if (n == 2)
            detail::fill_two_triangle_edge("KESTROM_2", edge, mesh, set, source_id, region_seen, region_seq,
                                           record_warning{log, edge});
        else if (n > 2) KESTROM_3(&edge, &mesh, &set, &source_id, region_seen, region_seq);
    });
}

}  // namespace

// The passes are compiled whole, as the exported routines are, so that the
// two-triangle bodies keep their rows' values in registers at -O2 too.
KESTROM_WHOLE_ROUTINE
void count_pass(const surface_mesh &mesh, region_set &set, edge_sequence edges, warning_log *log) {
    count_edges(set, log, mesh, edges);
}

KESTROM_WHOLE_ROUTINE
void count_pass(const packed_edges &edges, region_set &set, warning_log *log) {
    count_edges(set, log, edges);
}

KESTROM_WHOLE_ROUTINE
void fill_pass(const surface_mesh &mesh, region_set &set, edge_sequence edges, int32_t source_id,
               int32_t *region_seen, int32_t *region_seq, warning_log *log) {
    fill_edges(set, source_id, region_seen, region_seq, log, mesh, edges);
}

KESTROM_WHOLE_ROUTINE
void fill_pass(const packed_edges &edges, region_set &set, int32_t source_id, int32_t *region_seen,
               int32_t *region_seq, warning_log *log) {
    fill_edges(set, source_id, region_seen, region_seq, log, edges);
}

bool numbering_fits(int32_t basis_total, int64_t new_rows) {
    return int64_t{basis_total} + new_rows <= INT32_MAX;
}

namespace {

// Calls visit(edge, cls) for every junction edge of the sequence that
// classifies as one of the three classes.
template <class Visit, class... Edges>
void visit_junction_classes(Visit &&visit, const Edges &...edges) {
    for_each_edge(edges..., [&](int32_t edge, int32_t n, const surface_mesh &mesh) {
        if (n <= 2) return;
        const detail::call_site site{"junction class", edge};
        detail::with_tri_count(n, [&](auto tri_count) {
            const detail::assembled_junction<decltype(tri_count), detail::ring_use::counting> junction(
                site, edge, tri_count, mesh);
            if (junction.cls != detail::junction_class::none) visit(edge, junction.cls);
        });
    });
}

template <class... Edges>
junction_census census_of(const Edges &...edges) {
    junction_census census;
    visit_junction_classes(
        [&](int32_t, detail::junction_class cls) {
            switch (cls) {
                case detail::junction_class::single_region:
                    ++census.single_region;
                    break;
                case detail::junction_class::all_interface:
                    ++census.all_interface;
                    break;
                case detail::junction_class::mixed:
                    ++census.mixed;
                    break;
                case detail::junction_class::none:
                    break;
            }
        },
        edges...);
    return census;
}

}  // namespace

junction_census count_junction_classes(const surface_mesh &mesh, edge_sequence edges) {
    return census_of(mesh, edges);
}

junction_census count_junction_classes(const packed_edges &edges) { return census_of(edges); }

std::vector<classified_junction> classify_junctions(const surface_mesh &mesh, edge_sequence edges) {
    std::vector<classified_junction> classes;
    visit_junction_classes(
        [&](int32_t edge, detail::junction_class cls) {
            junction_kind kind = junction_kind::mixed;
            if (cls == detail::junction_class::single_region) kind = junction_kind::single_region;
            else if (cls == detail::junction_class::all_interface) kind = junction_kind::all_interface;
            classes.push_back({edge, kind});
        },
        mesh, edges);
    return classes;
}

}  // namespace kestrom::core
