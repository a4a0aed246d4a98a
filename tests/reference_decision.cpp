#include "reference_decision.hpp"

namespace kestrom_reference {
namespace {

bool is_metal(int32_t kind) { return kind == 0 || kind == 3; }

// One row an edge gives: its region and list, columns 0 to 6, and its
// global number less basis_total on entry.
struct planned_row {
    int32_t region;
    int list;
    std::array<int32_t, 7> geometry;
    int32_t number;
};

struct edge_plan {
    std::vector<warning> warnings;  // none or one
    std::vector<planned_row> rows;  // in the order of writing
    int32_t new_numbers = 0;        // how far basis_total moves
};

// The twelve acting cases of an edge shared by two triangles, and the two
// warnings.
edge_plan two_triangle_plan(const mesh_view &mesh, int32_t edge) {
    edge_plan plan;
    const int32_t first = mesh.edge_cell(edge, 3), second = mesh.edge_cell(edge, 5);
    const mesh_triangle t1 = mesh.triangle(first), t2 = mesh.triangle(second);
    const int32_t k1 = t1.face_kind, k2 = t2.face_kind;
    const int32_t ra = t1.region_a, rb = t1.region_b, a = t1.active_a, b = t1.active_b;

    const auto known = [](int32_t k) { return k == 0 || k == 1 || k == 3; };
    if (!known(k1) || !known(k2)) return plan;
    const bool equal = ra == rb;
    const bool both = a == 1 && b == 1;
    const bool one = (a == 1 && b == 0) || (a == 0 && b == 1);
    if (equal ? !both : !(both || one)) return plan;
    const int metal_faces = is_metal(k1) + is_metal(k2);

    if (metal_faces == 1 && one && (k1 == 0 || k2 == 0)) plan.warnings.push_back(warning::superfluous_metal);
    if (equal && metal_faces < 2) plan.warnings.push_back(warning::redundant_interface);

    const int32_t node_1 = mesh.edge_cell(edge, 1), node_2 = mesh.edge_cell(edge, 2);
    const int32_t vertex_1 = mesh.edge_cell(edge, 4), vertex_2 = mesh.edge_cell(edge, 6);
    const std::array<int32_t, 7> forward = {edge, node_1, node_2, first, vertex_1, second, vertex_2};
    const std::array<int32_t, 7> exchanged = {edge, node_1, node_2, second, vertex_2, first, vertex_1};
    auto add = [&plan](int32_t region, int list, const std::array<int32_t, 7> &g, int32_t number) {
        plan.rows.push_back({region, list, g, number});
    };
    if (one) {  // a single row in the active side's region
        add(a == 1 ? ra : rb, 1, forward, 1);
        plan.new_numbers = 1;
    } else if (metal_faces == 2) {
        add(ra, 1, forward, 1);  // a single row, or a separate pair
        if (!equal) add(rb, 1, forward, 2);
        plan.new_numbers = equal ? 1 : 2;
    } else if (metal_faces == 1) {  // a shared pair (RB is RA when equal)
        add(ra, 1, forward, 1);
        add(rb, 1, exchanged, 1);
        plan.new_numbers = 1;
    } else {  // two shared pairs
        add(ra, 1, forward, 1);
        add(rb, 1, exchanged, 1);
        add(ra, 2, forward, 2);
        add(rb, 2, exchanged, 2);
        plan.new_numbers = 2;
    }
    return plan;
}

enum : int { tri = 0, vertex = 1, region = 2, active = 3 };

// The rows of a junction edge by its class, after the surface-tag
// reordering of a single-region ring of three.
edge_plan junction_plan(const mesh_view &mesh, int32_t edge) {
    edge_plan plan;
    std::vector<ring_column> t = assemble_ring(mesh, edge);
    const junction_kind kind = classify(mesh, t);
    if (kind == junction_kind::none) return plan;
    const int32_t n = static_cast<int32_t>(t.size()) - 3;

    if (kind == junction_kind::single_region && n == 3) {
        const auto tag = [&](int i) {
            return mesh.triangle(t[static_cast<std::size_t>(i)][tri]).surface_tag;
        };
        for (int counter = 1; counter <= 3; ++counter) {
            if (tag(1) != tag(2) && tag(1) == tag(3)) break;
            const ring_column old_1 = t[1], old_2 = t[2], old_3 = t[3];
            t[1] = old_3;
            t[2] = old_1;
            t[3] = old_2;
        }
    }

    const int32_t node_1 = mesh.edge_cell(edge, 1), node_2 = mesh.edge_cell(edge, 2);
    auto add = [&](int32_t j, int list, int32_t number) {
        const ring_column &from = t[static_cast<std::size_t>(j)];
        const ring_column &to = t[static_cast<std::size_t>(j + 1)];
        plan.rows.push_back({from[region],
                             list,
                             {edge, node_1, node_2, from[tri], from[vertex], to[tri], to[vertex]},
                             number});
    };
    switch (kind) {
        case junction_kind::none:
            break;
        case junction_kind::single_region:
            for (int32_t j = 1; j <= n - 1; ++j) add(j, 1, j);
            plan.new_numbers = n - 1;
            break;
        case junction_kind::all_interface:
            for (int32_t j = 1; j <= n; ++j) {
                add(j, 1, 1);
                add(j, 2, 2);
            }
            plan.new_numbers = 2;
            break;
        case junction_kind::mixed: {
            int32_t opened = 0;
            for (int32_t j = 1; j <= n; ++j) {
                if (t[static_cast<std::size_t>(j)][active] == 0) continue;
                const bool opening = t[static_cast<std::size_t>(j - 1)][active] == 0 ||
                                     is_metal(mesh.triangle(t[static_cast<std::size_t>(j)][tri]).face_kind);
                if (opening) ++opened;
                add(j, 1, opened);  // a continuing row keeps the current number
            }
            plan.new_numbers = opened;
            break;
        }
    }
    return plan;
}

edge_plan plan_edge(const mesh_view &mesh, int32_t edge) {
    return mesh.edge_cell(edge, 0) == 2 ? two_triangle_plan(mesh, edge) : junction_plan(mesh, edge);
}

}  // namespace

std::vector<ring_column> assemble_ring(const mesh_view &mesh, int32_t edge) {
    const int32_t n = mesh.edge_cell(edge, 0);
    if (n < 0) return {};
    // 1. Every cell -1.
    std::vector<ring_column> t(static_cast<std::size_t>(n) + 3, ring_column{-1, -1, -1, -1});
    if (n == 0) return t;
    const auto col = [&t](int32_t j) -> ring_column & { return t[static_cast<std::size_t>(j)]; };
    // 2. The triangles and free vertices of the edge's row.
    for (int32_t k = 1; k <= n; ++k) {
        col(k)[tri] = mesh.edge_cell(edge, 2 * k + 1);
        col(k)[vertex] = mesh.edge_cell(edge, 2 * k + 2);
    }
    // 3. Columns n+1 and n+2 from columns 1 and 2, all read first.
    const ring_column column_1 = col(1), column_2 = col(2);
    col(n + 1)[tri] = column_1[tri];
    col(n + 1)[vertex] = column_1[vertex];
    col(n + 2)[tri] = column_2[tri];
    col(n + 2)[vertex] = column_2[vertex];
    // 4. The region of every gap, from P, its neighbour Q and the one after, R.
    for (int32_t j = 1; j <= n; ++j) {
        const mesh_triangle p = mesh.triangle(col(j)[tri]);
        const mesh_triangle q = mesh.triangle(col(j + 1)[tri]);
        const auto shared = [&q](int32_t r) { return r == q.region_a || r == q.region_b; };
        bool side_a;
        if (p.region_a == p.region_b) side_a = true;
        else if (shared(p.region_a) && !shared(p.region_b)) side_a = true;
        else if (shared(p.region_b) && !shared(p.region_a)) side_a = false;
        else {
            // In a ring of one, column 3 holds the filler, not a triangle;
            // two steps round that ring is the triangle itself.
            const mesh_triangle r = n == 1 ? p : mesh.triangle(col(j + 2)[tri]);
            side_a = !(p.region_a == r.region_a || p.region_a == r.region_b);
        }
        col(j)[region] = side_a ? p.region_a : p.region_b;
        col(j)[active] = side_a ? p.active_a : p.active_b;
    }
    // 5. Gap n before triangle 1.
    col(0)[region] = col(n)[region];
    col(0)[active] = col(n)[active];
    // 6. The start: a metal triangle, or one after an inactive gap.
    int32_t start = 0;
    for (int32_t j = 1; j <= n && start == 0; ++j)
        if (is_metal(mesh.triangle(col(j)[tri]).face_kind) || col(j - 1)[active] == 0) start = j;
    // 7. Rotation, the cyclic order kept.
    if (start > 1) {
        const std::vector<ring_column> old = t;
        for (int32_t i = 1; i <= n; ++i) col(i) = old[static_cast<std::size_t>((start + i - 2) % n + 1)];
    }
    // 8. Columns 0 and n+1 again; column n+2 stays.
    col(0)[region] = col(n)[region];
    col(0)[active] = col(n)[active];
    col(n + 1)[tri] = col(1)[tri];
    col(n + 1)[vertex] = col(1)[vertex];
    return t;
}

junction_kind classify(const mesh_view &mesh, const std::vector<ring_column> &ring) {
    if (ring.size() <= 3) return junction_kind::none;
    const std::size_t n = ring.size() - 3;
    bool every_triangle_passes = true, one_region = n >= 2;
    for (std::size_t j = 1; j <= n; ++j) {
        const int32_t kind = mesh.triangle(ring[j][tri]).face_kind;
        every_triangle_passes = every_triangle_passes && !is_metal(kind) && ring[j][active] != 0;
        one_region = one_region && ring[j][region] == ring[1][region];
    }
    if (every_triangle_passes) return junction_kind::all_interface;
    if (one_region) return junction_kind::single_region;
    return junction_kind::mixed;
}

int32_t records::count(int32_t r, int list) const {
    const auto at = counts.find({r, list});
    return at == counts.end() ? 0 : at->second;
}

void count_edge(records &r, const mesh_view &mesh, int32_t edge) {
    const edge_plan plan = plan_edge(mesh, edge);
    r.warnings.insert(r.warnings.end(), plan.warnings.begin(), plan.warnings.end());
    for (const planned_row &p : plan.rows) ++r.counts[{p.region, p.list}];
}

void fill_edge(records &r, const mesh_view &mesh, int32_t edge, int32_t source_id) {
    const edge_plan plan = plan_edge(mesh, edge);
    r.warnings.insert(r.warnings.end(), plan.warnings.begin(), plan.warnings.end());
    const int32_t first_number = r.basis_total;
    for (const planned_row &p : plan.rows) {
        const int32_t at = ++r.counts[{p.region, p.list}];
        row v{};
        for (std::size_t c = 0; c < p.geometry.size(); ++c) v[c] = p.geometry[c];
        v[BASIS_LOCAL_INDEX] = r.count(p.region, 1);  // the row's own count in list_1
        v[BASIS_GLOBAL_INDEX] = first_number + p.number;
        if (r.seen[p.region] == 0) {
            r.seen[p.region] = 1;
            ++r.seq[p.region];
        }
        v[BASIS_SOURCE_ID] = source_id;
        v[BASIS_REGION_SEQ] = r.seq[p.region];
        r.lists[{p.region, p.list}][at] = v;
    }
    r.basis_total = first_number + plan.new_numbers;
}

}  // namespace kestrom_reference
