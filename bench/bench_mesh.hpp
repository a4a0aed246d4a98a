// Synthetic meshes in a caller's two common layouts, the library's passes
// over them as a caller calls the routines, and the loop that caller would
// write inline instead: the limit the library is measured against. Shared by
// the timing benchmarks and the instruction-count probe.
#pragma once

#include "kestrom.hpp"
#include "loaded_library.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace bench {

constexpr int32_t regions = 8;  // regions 1..8
constexpr int32_t max_n = 6;    // junctions of up to 6 triangles
constexpr int columns = 3 + 2 * max_n;

// Which junctions a mesh has: 3% or 30% of the edges with rings of 3 to 6
// triangles (all-interface and single-region classes), or 10% T-junctions of
// three different regions, a metal face between two of them (mixed class).
// The fourth is a body of two regions, mostly interface edges of four rows
// each, with a band of metal faces (2 of every 40 triangle pairs), a third
// region behind a quarter of the faces and a metal fin, a third triangle,
// on every 50th edge (mixed class): about 3.9 rows an edge.
enum class mesh_kind { junctions_3, junctions_30, t_junctions, interface_band };

// C: edge table and lists row-major, compact rows (the lists as basis_row).
// Fortran: edges(1:E, 0:14) and list(1:count, 0:10), both column-major.
enum class layout_kind { c, fortran };

struct c_layout {
    // Cell (e, c) of the edge table, rows of `columns` cells.
    static int32_t cell(const int32_t *table, int64_t, int32_t e, int c) {
        return table[static_cast<int64_t>(e - 1) * columns + c];
    }
    // Column 0 of a row of a list of compact 11-cell rows, and the step
    // from column to column.
    static int32_t *row_start(int32_t *list, int64_t, int32_t row) {
        return list + static_cast<int64_t>(row - 1) * BASIS_ROW_COLUMNS;
    }
    static constexpr int64_t column_step(int64_t) { return 1; }
};

struct fortran_layout {
    static int32_t cell(const int32_t *table, int64_t lead, int32_t e, int c) {
        return table[(e - 1) + c * lead];
    }
    static int32_t *row_start(int32_t *list, int64_t, int32_t row) { return list + (row - 1); }
    static int64_t column_step(int64_t lead) { return lead; }
};

struct mesh {
    int64_t edge_count = 0;
    layout_kind layout = layout_kind::c;
    std::vector<mesh_triangle> triangles;
    std::vector<int32_t> table;  // in the layout's order
    surface_mesh described{};
    std::vector<int32_t> mesh_order, shuffled_order;
    std::vector<std::size_t> ring_cells_mesh_order, ring_cells_shuffled;
    std::vector<region_basis> records;
    std::vector<std::vector<int32_t>> storage;  // one block per list
    region_set set{};
    std::vector<int32_t> seen, seq;
    // One byte per list per edge, what the inline loop replays: for a
    // two-triangle edge, for each side (a, b) of the first triangle, whether
    // the list takes a row for that side's region (bits 0, 1), whether the
    // row has the triangles exchanged (bits 2, 3) and whether its number is
    // the edge's second (bits 4, 5), and in the first byte how many new
    // numbers the edge takes (bits 6, 7); for a junction edge the gaps that
    // take a list_1 row (bit 6: a list_2 row too) and the side of each gap.
    std::vector<std::array<uint8_t, 2>> plan;
    double bytes_count = 0, bytes_fill = 0;

    int32_t &cell(int64_t e, int c) {
        const std::size_t i = layout == layout_kind::c ? static_cast<std::size_t>((e - 1) * columns + c)
                                                       : static_cast<std::size_t>(c * edge_count + e - 1);
        return table[i];
    }
};

inline void library_count(mesh &m, const std::vector<int32_t> &order, const routines &lib = library());
inline void library_fill(mesh &m, const std::vector<int32_t> &order, const routines &lib = library());

// The body of two regions: edge e lies between triangles near each other in
// mesh order, as a mesh generator numbers them. Faces are interfaces between
// regions 1 and 2, or 2 and 3 in every fourth patch of 2048 triangles; every
// 40 triangle pairs end in two pairs of metal faces between the same
// regions, every side active. Every 50th edge also has a metal fin with the
// first triangle's second region on both sides, between its two triangles
// in the ring; the fins' triangles follow the surface's in the array.
inline void generate_interface_band(mesh &m) {
    const int64_t edges = m.edge_count;
    const int64_t surface = std::max<int64_t>(8, edges * 2 / 3);
    const int64_t fins = edges / 50;
    m.triangles.resize(static_cast<std::size_t>(surface + fins));
    for (int64_t t = 0; t < surface; ++t) {
        const bool third = (t / 2048) % 4 == 3;
        const int32_t a = third ? 2 : 1, b = a + 1;
        m.triangles[static_cast<std::size_t>(t)] = (t / 2) % 40 >= 38
                                                       ? mesh_triangle{2, a, b, FACE_METAL, 1, 1}
                                                       : mesh_triangle{1, a, b, FACE_INTERFACE, 1, 1};
    }
    int64_t fin = surface;
    for (int64_t e = 1; e <= edges; ++e) {
        const int64_t first = (e - 1) * surface / edges;
        const int32_t t1 = static_cast<int32_t>(1 + first);
        const int32_t t2 = static_cast<int32_t>(1 + (first + 1) % surface);
        m.cell(e, 1) = static_cast<int32_t>(e);
        m.cell(e, 2) = static_cast<int32_t>(e + 1);
        m.cell(e, 3) = t1;
        m.cell(e, 4) = t1 + 7;
        if (e % 50 != 0) {
            m.cell(e, 0) = 2;
            m.cell(e, 5) = t2;
            m.cell(e, 6) = t2 + 7;
            continue;
        }
        const int32_t side = m.triangles[static_cast<std::size_t>(t1 - 1)].region_b;
        m.triangles[static_cast<std::size_t>(fin)] = mesh_triangle{3, side, side, FACE_METAL, 1, 1};
        const int32_t f = static_cast<int32_t>(1 + fin++);
        m.cell(e, 0) = 3;
        m.cell(e, 5) = f;
        m.cell(e, 6) = f + 7;
        m.cell(e, 7) = t2;
        m.cell(e, 8) = t2 + 7;
    }
}

// A closed surface mesh: two triangles for every three edges, 80% interfaces
// between neighbouring regions and 20% metal faces, every side active. Edges
// name triangles near each other in mesh order, as a mesh generator numbers
// them.
inline void generate_junction_mesh(mesh &m, mesh_kind kind, std::mt19937_64 &rng) {
    const int64_t edges = m.edge_count;
    std::uniform_int_distribution<int> percent(0, 99);
    const int64_t tri_count = std::max<int64_t>(8, edges * 2 / 3);
    m.triangles.resize(static_cast<std::size_t>(tri_count));
    for (int64_t t = 0; t < tri_count; ++t) {
        const int32_t r = static_cast<int32_t>(1 + (t / 4096) % (regions - 1));
        m.triangles[static_cast<std::size_t>(t)] = percent(rng) < 80
                                                       ? mesh_triangle{1, r, r + 1, FACE_INTERFACE, 1, 1}
                                                       : mesh_triangle{2, r, r + 1, FACE_METAL, 1, 1};
    }
    std::uniform_int_distribution<int32_t> junction_size(3, max_n);
    std::uniform_int_distribution<int> turn(0, 2);
    const int junction_percent = kind == mesh_kind::junctions_3    ? 3
                                 : kind == mesh_kind::junctions_30 ? 30
                                                                   : 10;
    int64_t last_t_triangle = -1;
    for (int64_t e = 1; e <= edges; ++e) {
        const int64_t first = (e - 1) * tri_count / edges;
        int32_t n = percent(rng) < junction_percent ? junction_size(rng) : 2;
        if (kind == mesh_kind::t_junctions && n > 2) {
            // Metal between regions r and r+1, interfaces r+1|r+2 and
            // r+2|r, starting anywhere round the ring. Triangles of one
            // T-junction are not reused by the next.
            n = first > last_t_triangle && first + 3 <= tri_count ? 3 : 2;
            if (n == 3) {
                const int32_t r = static_cast<int32_t>(1 + (first / 4096) % (regions - 1));
                const int32_t r3 = r + 2 > regions ? 1 : r + 2;
                const mesh_triangle ring[3] = {{2, r, r + 1, FACE_METAL, 1, 1},
                                               {1, r + 1, r3, FACE_INTERFACE, 1, 1},
                                               {1, r3, r, FACE_INTERFACE, 1, 1}};
                const int s = turn(rng);
                for (int k = 0; k < 3; ++k)
                    m.triangles[static_cast<std::size_t>(first + k)] = ring[(k + s) % 3];
                last_t_triangle = first + 2;
            }
        }
        m.cell(e, 0) = n;
        m.cell(e, 1) = static_cast<int32_t>(e);
        m.cell(e, 2) = static_cast<int32_t>(e + 1);
        for (int32_t k = 1; k <= n; ++k) {
            const int32_t t = static_cast<int32_t>(1 + (first + k - 1) % tri_count);
            m.cell(e, 2 * k + 1) = t;
            m.cell(e, 2 * k + 2) = t + 7;
        }
    }
}

// One of the meshes above in the given layout, with its region set, lists
// sized by a counting pass and the inline loop's plan.
inline std::unique_ptr<mesh> generate(int64_t edges, mesh_kind kind, layout_kind layout) {
    auto m = std::make_unique<mesh>();
    m->edge_count = edges;
    m->layout = layout;
    std::mt19937_64 rng(12345);
    m->table.assign(static_cast<std::size_t>(edges * columns), 0);
    if (kind == mesh_kind::interface_band) generate_interface_band(*m);
    else generate_junction_mesh(*m, kind, rng);
    const int64_t tri_count = static_cast<int64_t>(m->triangles.size());
    const kestrom::order order =
        layout == layout_kind::c ? kestrom::order::row_major : kestrom::order::column_major;
    m->described.triangles = kestrom::describe(m->triangles.data(), 1, tri_count);
    m->described.edges = kestrom::describe(m->table.data(), 1, edges, 0, columns, order);
    m->mesh_order.resize(static_cast<std::size_t>(edges));
    std::iota(m->mesh_order.begin(), m->mesh_order.end(), 1);
    m->shuffled_order = m->mesh_order;
    std::shuffle(m->shuffled_order.begin(), m->shuffled_order.end(), rng);
    for (auto [o, cells] : {std::pair{&m->mesh_order, &m->ring_cells_mesh_order},
                            std::pair{&m->shuffled_order, &m->ring_cells_shuffled}})
        for (int32_t e : *o)
            if (m->cell(e, 0) != 2) cells->push_back(4 * static_cast<std::size_t>(m->cell(e, 0) + 3));

    m->records.assign(regions + 1, region_basis{});
    m->set.regions = kestrom::describe(m->records.data(), 0, regions + 1);
    m->seen.assign(regions + 1, 0);
    m->seq.assign(regions + 1, 0);
    library_count(*m, m->mesh_order);
    m->storage.resize(2 * (regions + 1));
    for (int32_t r = 0; r <= regions; ++r)
        for (int list = 1; list <= 2; ++list) {
            region_basis &b = m->records[static_cast<std::size_t>(r)];
            auto &cells = m->storage[static_cast<std::size_t>(2 * r + list - 1)];
            const int32_t count = list == 1 ? b.count_1 : b.count_2;
            cells.assign(static_cast<std::size_t>(count + 1) * BASIS_ROW_COLUMNS, 0);
            (list == 1 ? b.list_1 : b.list_2) =
                kestrom::describe(cells.data(), 1, count, 0, BASIS_ROW_COLUMNS, order);
        }

    // The plan, read off the lists of one filling pass.
    for (auto &b : m->records) b.count_1 = b.count_2 = 0;
    library_fill(*m, m->mesh_order);
    m->plan.assign(static_cast<std::size_t>(edges) + 1, {0, 0});
    std::vector<int32_t> first_number(static_cast<std::size_t>(edges) + 1, INT32_MAX);
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t r = 0; r <= regions; ++r)
            for (int list = 1; list <= 2; ++list) {
                const region_basis &b = m->records[static_cast<std::size_t>(r)];
                const bounded_array_2 &l = list == 1 ? b.list_1 : b.list_2;
                for (int32_t k = 1; k <= (list == 1 ? b.count_1 : b.count_2); ++k) {
                    const int32_t e = kestrom::element<int32_t>(l, k, BASIS_EDGE);
                    const int32_t plus = kestrom::element<int32_t>(l, k, BASIS_TRI_PLUS);
                    const int32_t number = kestrom::element<int32_t>(l, k, BASIS_GLOBAL_INDEX);
                    int32_t &lowest = first_number[static_cast<std::size_t>(e)];
                    if (pass == 0) {
                        lowest = std::min(lowest, number);
                        continue;
                    }
                    auto &bytes = m->plan[static_cast<std::size_t>(e)];
                    const int32_t n = m->cell(e, 0);
                    if (n == 2) {
                        const mesh_triangle &t1 = m->triangles[static_cast<std::size_t>(m->cell(e, 3) - 1)];
                        // Each list takes at most one row per side of the first
                        // triangle (an interface with one region on both sides
                        // gives its second row to side b).
                        uint8_t &p = bytes[static_cast<std::size_t>(list - 1)];
                        const unsigned side = r == t1.region_a && !(p & 1u) ? 0 : 1;
                        const unsigned exchanged = plus != m->cell(e, 3);
                        const unsigned second = static_cast<unsigned>(number - lowest);
                        p = static_cast<uint8_t>(p | (1u | exchanged << 2 | second << 4) << side);
                        // Bits 6 and 7 of the first byte: how many new numbers the edge takes.
                        const unsigned numbers = std::max(unsigned{bytes[0]} >> 6, second + 1);
                        bytes[0] = static_cast<uint8_t>((bytes[0] & 0x3Fu) | numbers << 6);
                    } else {
                        int k = 1;
                        while (m->cell(e, 2 * k + 1) != plus) ++k;
                        const mesh_triangle &tk = m->triangles[static_cast<std::size_t>(plus - 1)];
                        bytes[0] = static_cast<uint8_t>(bytes[0] | (list == 1 ? 1 << (k - 1) : 1 << 6));
                        if (r != tk.region_a) bytes[1] = static_cast<uint8_t>(bytes[1] | 1 << (k - 1));
                    }
                }
            }

    double rows = 0, count_cells = 0, fill_cells = 0, records_read = 0;
    for (auto &b : m->records) rows += b.count_1 + b.count_2;
    for (int64_t e = 1; e <= edges; ++e) {
        const int32_t n = m->cell(e, 0);
        count_cells += 1 + n;
        fill_cells += 3 + 2 * n;
        records_read += n;
    }
    m->bytes_count = 4 * count_cells + 24 * records_read;
    m->bytes_fill = 4 * fill_cells + 24 * records_read + 44 * rows;
    return m;
}

inline void reset(mesh &m) {
    for (auto &b : m.records) b.count_1 = b.count_2 = 0;
    m.set.basis_total = 0;
    std::fill(m.seen.begin(), m.seen.end(), 0);
}

// The library as a caller calls it: tri_count read from the caller's own
// table, then one routine per edge, through the pointers that dlsym gave.
template <class Layout>
void library_count_in(mesh &m, const std::vector<int32_t> &order, const routines &lib) {
    const int32_t *table = m.table.data();
    const int64_t lead = m.edge_count;
    const auto count_2 = lib.count_2, count_3 = lib.count_3;
    for (int32_t e : order) {
        if (Layout::cell(table, lead, e, 0) == 2) count_2(&e, &m.described, &m.set);
        else count_3(&e, &m.described, &m.set);
    }
}

template <class Layout>
void library_fill_in(mesh &m, const std::vector<int32_t> &order, const routines &lib) {
    const int32_t *table = m.table.data();
    const int64_t lead = m.edge_count;
    const int32_t source = 1;
    const auto fill_2 = lib.fill_2, fill_3 = lib.fill_3;
    for (int32_t e : order) {
        if (Layout::cell(table, lead, e, 0) == 2)
            fill_2(&e, &m.described, &m.set, &source, m.seen.data(), m.seq.data());
        else fill_3(&e, &m.described, &m.set, &source, m.seen.data(), m.seq.data());
    }
}

inline void library_count(mesh &m, const std::vector<int32_t> &order, const routines &lib) {
    if (m.layout == layout_kind::c) library_count_in<c_layout>(m, order, lib);
    else library_count_in<fortran_layout>(m, order, lib);
}

inline void library_fill(mesh &m, const std::vector<int32_t> &order, const routines &lib) {
    if (m.layout == layout_kind::c) library_fill_in<c_layout>(m, order, lib);
    else library_fill_in<fortran_layout>(m, order, lib);
}

// Keeps a value the loop reads but a replayed plan does not need.
inline void keep(int32_t v) { asm volatile("" : : "r"(v)); }

// The caller's own view of one list: its cells, leading dimension and count.
struct inline_list {
    int32_t *cells;
    int64_t lead;
    int32_t count;
};

// The loop a caller writes inline for its own layout, known at compile
// time: per edge it reads tri_count, the triangle cells and records once
// (the end nodes and free vertices only when filling), replays the edge's
// plan bytes instead of deciding, raises the counts and, when filling,
// writes every cell of each row with scalar stores at fixed offsets (compact
// rows) or column offsets (column-major lists), with the seen and sequence
// update of the row's region.
//
// With decide the loop takes no plan for a two-triangle edge: it makes the
// library's decision itself, from the face kinds, the regions and the side
// flags, as a caller who writes the whole pass inline must (the warnings
// left out, which these meshes never raise), and writes the same rows.
// Junction edges still replay the plan.
template <class Layout, bool fill, bool decide = false>
void skeleton_in(mesh &m, const std::vector<int32_t> &order) {
    std::array<inline_list, 2 * (regions + 1)> lists;
    for (int32_t r = 0; r <= regions; ++r) {
        const region_basis &b = m.records[static_cast<std::size_t>(r)];
        lists[static_cast<std::size_t>(2 * r)] = {m.storage[static_cast<std::size_t>(2 * r)].data(),
                                                  b.list_1.dim[1].stride / 4, 0};
        lists[static_cast<std::size_t>(2 * r + 1)] = {m.storage[static_cast<std::size_t>(2 * r + 1)].data(),
                                                      b.list_2.dim[1].stride / 4, 0};
    }
    const int32_t *table = m.table.data();
    const int64_t lead = m.edge_count;
    const mesh_triangle *tris = m.triangles.data() - 1;
    const std::array<uint8_t, 2> *plan = m.plan.data();
    int32_t *seen = m.seen.data(), *seq = m.seq.data();
    int32_t total = 0;
    const int32_t source = 1;

    auto write = [&](int32_t region, int list, int32_t e, int32_t n1, int32_t n2, int32_t tp, int32_t vp,
                     int32_t tm, int32_t vm, int32_t number) {
        inline_list &l = lists[static_cast<std::size_t>(2 * region + list)];
        const int32_t row = ++l.count;
        if (!fill) return;
        int32_t s = seq[region];
        if (seen[region] == 0) {
            seen[region] = 1;
            seq[region] = ++s;
        }
        const int32_t local = lists[static_cast<std::size_t>(2 * region)].count;
        int32_t *c = Layout::row_start(l.cells, l.lead, row);
        const int64_t step = Layout::column_step(l.lead);
        c[0] = e;
        c[step] = n1;
        c[2 * step] = n2;
        c[3 * step] = tp;
        c[4 * step] = vp;
        c[5 * step] = tm;
        c[6 * step] = vm;
        c[7 * step] = local;
        c[8 * step] = number;
        c[9 * step] = source;
        c[10 * step] = s;
    };

    for (int32_t e : order) {
        const int32_t n = Layout::cell(table, lead, e, 0);
        const int32_t n1 = fill ? Layout::cell(table, lead, e, 1) : 0;
        const int32_t n2 = fill ? Layout::cell(table, lead, e, 2) : 0;
        if (decide && n == 2) {
            const int32_t t1 = Layout::cell(table, lead, e, 3), t2 = Layout::cell(table, lead, e, 5);
            const mesh_triangle &r1 = tris[t1];
            const int32_t k1 = r1.face_kind, k2 = tris[t2].face_kind;
            const bool metal_1 = k1 == FACE_METAL || k1 == FACE_METAL_QUIET;
            const bool metal_2 = k2 == FACE_METAL || k2 == FACE_METAL_QUIET;
            if (!((metal_1 || k1 == FACE_INTERFACE) && (metal_2 || k2 == FACE_INTERFACE))) continue;
            const int metal_faces = metal_1 + metal_2;
            const int32_t ra = r1.region_a, rb = r1.region_b;
            const int32_t aa = r1.active_a, ab = r1.active_b;
            if (!fill) {
                int32_t &a_1 = lists[static_cast<std::size_t>(2 * ra)].count;
                if (aa == 1 && ab == 1) {
                    if (ra == rb) {
                        a_1 += metal_faces == 2 ? 1 : 2;
                        if (metal_faces == 0) lists[static_cast<std::size_t>(2 * ra + 1)].count += 2;
                    } else {
                        a_1 += 1;
                        lists[static_cast<std::size_t>(2 * rb)].count += 1;
                        if (metal_faces == 0) {
                            lists[static_cast<std::size_t>(2 * ra + 1)].count += 1;
                            lists[static_cast<std::size_t>(2 * rb + 1)].count += 1;
                        }
                    }
                } else if (ra != rb && ((aa == 1 && ab == 0) || (aa == 0 && ab == 1))) {
                    lists[static_cast<std::size_t>(2 * (aa == 1 ? ra : rb))].count += 1;
                }
                continue;
            }
            const int32_t v1 = Layout::cell(table, lead, e, 4), v2 = Layout::cell(table, lead, e, 6);
            // The rows in the library's order of writing, forward (plus side
            // the first triangle) or exchanged.
            auto forward = [&](int32_t region, int list, int32_t number) {
                write(region, list, e, n1, n2, t1, v1, t2, v2, number);
            };
            auto exchanged = [&](int32_t region, int list, int32_t number) {
                write(region, list, e, n1, n2, t2, v2, t1, v1, number);
            };
            if (aa == 1 && ab == 1) {
                if (ra == rb) {
                    forward(ra, 0, total + 1);
                    if (metal_faces == 2) {
                        total += 1;
                        continue;
                    }
                    exchanged(ra, 0, total + 1);
                    if (metal_faces == 1) {
                        total += 1;
                        continue;
                    }
                    forward(ra, 1, total + 2);
                    exchanged(ra, 1, total + 2);
                    total += 2;
                } else if (metal_faces == 2) {
                    forward(ra, 0, total + 1);
                    forward(rb, 0, total + 2);
                    total += 2;
                } else {
                    forward(ra, 0, total + 1);
                    exchanged(rb, 0, total + 1);
                    if (metal_faces == 0) {
                        forward(ra, 1, total + 2);
                        exchanged(rb, 1, total + 2);
                    }
                    total += metal_faces == 0 ? 2 : 1;
                }
            } else if (ra != rb && ((aa == 1 && ab == 0) || (aa == 0 && ab == 1))) {
                forward(aa == 1 ? ra : rb, 0, total + 1);
                total += 1;
            }
        } else if (n == 2) {
            const std::array<uint8_t, 2> p = plan[e];
            const int32_t t1 = Layout::cell(table, lead, e, 3), t2 = Layout::cell(table, lead, e, 5);
            const mesh_triangle &r1 = tris[t1];
            const int32_t side[2] = {r1.region_a, r1.region_b};
            keep(r1.face_kind + tris[t2].face_kind);  // the decision's reads
            const int32_t v1 = fill ? Layout::cell(table, lead, e, 4) : 0;
            const int32_t v2 = fill ? Layout::cell(table, lead, e, 6) : 0;
            // The rows in the order of writing: list_1 sides a and b, then
            // list_2 sides a and b.
            for (int list = 0; list < 2; ++list) {
                const unsigned bits = p[static_cast<std::size_t>(list)];
                if (!fill) {
                    lists[static_cast<std::size_t>(2 * side[0] + list)].count += bits & 1u;
                    lists[static_cast<std::size_t>(2 * side[1] + list)].count += (bits >> 1) & 1u;
                    continue;
                }
                for (unsigned s = 0; s < 2; ++s) {
                    if (!((bits >> s) & 1u)) continue;
                    const bool exchanged = (bits >> (2 + s)) & 1u;
                    const int32_t second = (bits >> (4 + s)) & 1u;
                    write(side[s], list, e, n1, n2, exchanged ? t2 : t1, exchanged ? v2 : v1,
                          exchanged ? t1 : t2, exchanged ? v1 : v2, total + 1 + second);
                }
            }
            total += p[0] >> 6;
        } else {
            const std::array<uint8_t, 2> p = plan[e];
            int32_t tri[max_n + 1], vertex[max_n + 1];
            int32_t gap_region[2][max_n];
            for (int32_t k = 0; k < n; ++k) {
                tri[k] = Layout::cell(table, lead, e, 3 + 2 * k);
                if (fill) vertex[k] = Layout::cell(table, lead, e, 4 + 2 * k);
                const mesh_triangle &t = tris[tri[k]];
                gap_region[0][k] = t.region_a;
                gap_region[1][k] = t.region_b;
            }
            tri[n] = tri[0];
            vertex[n] = vertex[0];
            const bool both_lists = p[0] & 0x40u;
            int32_t opened = 0;
            for (unsigned gaps = p[0] & 0x3Fu; gaps != 0; gaps &= gaps - 1) {
                const int k = __builtin_ctz(gaps);
                const int32_t region = gap_region[(p[1] >> k) & 1u][k];
                const int32_t number = both_lists ? 1 : ++opened;
                write(region, 0, e, n1, n2, tri[k], vertex[k], tri[k + 1], vertex[k + 1], total + number);
                if (both_lists)
                    write(region, 1, e, n1, n2, tri[k], vertex[k], tri[k + 1], vertex[k + 1], total + 2);
            }
            total += both_lists ? 2 : opened;
        }
    }
    for (int32_t r = 0; r <= regions; ++r) {
        region_basis &b = m.records[static_cast<std::size_t>(r)];
        b.count_1 = lists[static_cast<std::size_t>(2 * r)].count;
        b.count_2 = lists[static_cast<std::size_t>(2 * r + 1)].count;
    }
    m.set.basis_total = total;
}

template <bool fill>
void skeleton(mesh &m, const std::vector<int32_t> &order) {
    if (m.layout == layout_kind::c) skeleton_in<c_layout, fill>(m, order);
    else skeleton_in<fortran_layout, fill>(m, order);
}

// The passes of a caller who decides two-triangle edges inline.
template <bool fill>
void deciding(mesh &m, const std::vector<int32_t> &order) {
    if (m.layout == layout_kind::c) skeleton_in<c_layout, fill, true>(m, order);
    else skeleton_in<fortran_layout, fill, true>(m, order);
}

inline const std::vector<std::size_t> &ring_cells(const mesh &m, const std::vector<int32_t> &order) {
    return &order == &m.shuffled_order ? m.ring_cells_shuffled : m.ring_cells_mesh_order;
}

}  // namespace bench
