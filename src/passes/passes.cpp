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
        else if (w == two_triangle_warning::redundant_interface)
            log->redundant_interface.push_back(edge);
    }
};

// Edges taken out of their table's order (along a space-filling curve, say)
// are rows far apart in memory: the row this many edges ahead is asked for
// early, so that it is on its way while the edges before it are handled.
constexpr int64_t prefetch_ahead = 16;

template <class Body>
void for_each_edge(const surface_mesh &mesh, edge_sequence edges, Body &&body) {
    for (int64_t i = 0; i < edges.count; ++i) {
        const int32_t edge = edges.edge_order ? edges.edge_order[i] : static_cast<int32_t>(i + 1);
        if (edges.edge_order && i + prefetch_ahead < edges.count)
            __builtin_prefetch(detail::address_2(mesh.edges, edges.edge_order[i + prefetch_ahead], 0));
        const detail::call_site site{"kestrom pass", edge};
        body(edge, detail::edge_cell(site, mesh, edge, EDGE_TRI_COUNT));
    }
}

}  // namespace

// Both passes are compiled whole, as the exported routines are, so that the
// two-triangle bodies keep their rows' values in registers at -O2 too.
KESTROM_WHOLE_ROUTINE
void count_pass(const surface_mesh &mesh, region_set &set, edge_sequence edges,
                warning_log *log) {
    for_each_edge(mesh, edges, [&](int32_t edge, int32_t n) {
        if (n == 2)
            detail::count_two_triangle_edge("KESTROM_2_0", edge, mesh, set,
                                            record_warning{log, edge});
        else if (n > 2)
            KESTROM_3_0(&edge, &mesh, &set);
    });
}

KESTROM_WHOLE_ROUTINE
void fill_pass(const surface_mesh &mesh, region_set &set, edge_sequence edges,
               int32_t source_id, int32_t *region_seen, int32_t *region_seq,
               warning_log *log) {
    for_each_edge(mesh, edges, [&](int32_t edge, int32_t n) {
        if (n == 2)
            detail::fill_two_triangle_edge("KESTROM_2", edge, mesh, set, source_id, region_seen,
                                           region_seq, record_warning{log, edge});
        else if (n > 2)
            KESTROM_3(&edge, &mesh, &set, &source_id, region_seen, region_seq);
    });
}

bool numbering_fits(int32_t basis_total, int64_t new_rows) {
    return int64_t{basis_total} + new_rows <= INT32_MAX;
}

namespace {

// Calls visit(edge, cls) for every junction edge of the sequence that
// classifies as one of the three classes.
template <class Visit>
void visit_junction_classes(const surface_mesh &mesh, edge_sequence edges, Visit &&visit) {
    for_each_edge(mesh, edges, [&](int32_t edge, int32_t n) {
        if (n <= 2) return;
        const detail::call_site site{"junction class", edge};
        detail::with_tri_count(n, [&](auto tri_count) {
            const detail::assembled_junction<decltype(tri_count), detail::ring_use::counting>
                junction(site, edge, tri_count, mesh);
            if (junction.cls != detail::junction_class::none) visit(edge, junction.cls);
        });
    });
}

}  // namespace

junction_census count_junction_classes(const surface_mesh &mesh, edge_sequence edges) {
    junction_census census;
    visit_junction_classes(mesh, edges, [&](int32_t, detail::junction_class cls) {
        switch (cls) {
        case detail::junction_class::single_region: ++census.single_region; break;
        case detail::junction_class::all_interface: ++census.all_interface; break;
        case detail::junction_class::mixed: ++census.mixed; break;
        case detail::junction_class::none: break;
        }
    });
    return census;
}

std::vector<classified_junction> classify_junctions(const surface_mesh &mesh,
                                                    edge_sequence edges) {
    std::vector<classified_junction> classes;
    visit_junction_classes(mesh, edges, [&](int32_t edge, detail::junction_class cls) {
        junction_kind kind = junction_kind::mixed;
        if (cls == detail::junction_class::single_region) kind = junction_kind::single_region;
        else if (cls == detail::junction_class::all_interface) kind = junction_kind::all_interface;
        classes.push_back({edge, kind});
    });
    return classes;
}

}  // namespace kestrom::core
