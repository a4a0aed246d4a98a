// The ring table that both junction routines read: copy, wrap-around, the
// region of each gap, the start rule and the rotation.
#include "junction/junction_ring.hpp"
#include "junction/build_junction_ring.hpp"
#include "junction/classify_junction.hpp"
#include "kestrom.hpp"
#include "reference_decision.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <type_traits>
#include <vector>

namespace {

using kestrom::detail::build_junction_ring;
using kestrom::detail::junction_class;
using kestrom::detail::junction_ring;

using column = std::array<int32_t, 4>;  // tri, vertex, region, active

struct tri {
    int32_t kind, region_a, region_b, active_a = 1, active_b = 1;
};

// Triangles 1..n around edge 1, free vertices 101..100+n, as the edge row
// lists them.
struct ring_case {
    const char *name;
    std::vector<tri> triangles;
    std::vector<column> columns;  // expected columns 0..n+2
    junction_class cls;
};

struct built {
    std::vector<column> columns;
    junction_class cls;
};

junction_class class_of(kestrom_reference::junction_kind kind) {
    switch (kind) {
        case kestrom_reference::junction_kind::none:
            return junction_class::none;
        case kestrom_reference::junction_kind::all_interface:
            return junction_class::all_interface;
        case kestrom_reference::junction_kind::single_region:
            return junction_class::single_region;
        case kestrom_reference::junction_kind::mixed:
            return junction_class::mixed;
    }
    return junction_class::none;
}

built build(const std::vector<tri> &ts) {
    const int32_t n = static_cast<int32_t>(ts.size());
    std::vector<mesh_triangle> records;
    for (const tri &t : ts) records.push_back({0, t.region_a, t.region_b, t.kind, t.active_a, t.active_b});
    std::vector<int32_t> row(static_cast<std::size_t>(3 + 2 * n), 0);
    row[0] = n;
    for (int32_t k = 1; k <= n; ++k) {
        row[static_cast<std::size_t>(2 * k + 1)] = k;
        row[static_cast<std::size_t>(2 * k + 2)] = 100 + k;
    }
    surface_mesh mesh;
    mesh.triangles = kestrom::describe(records.data(), 1, n);
    mesh.edges =
        kestrom::describe(row.data(), 1, 1, 0, static_cast<int64_t>(row.size()), kestrom::order::row_major);
    const kestrom::detail::call_site site{"test", 1};
    // The ring is built with the count known only at run time and, where
    // the dispatch has unrolled code for the size, through that code too;
    // both must give the reference's table and class.
    built general{}, dispatched{};
    auto assemble = [&](built &b, auto count) {
        // Sentinels past the table show that nothing is written outside it.
        std::vector<int32_t> cells(junction_ring::cell_count(n) + 4, 777);
        junction_ring ring{cells.data(), n};
        build_junction_ring(site, 1, count, mesh, ring);
        for (std::size_t i = junction_ring::cell_count(n); i < cells.size(); ++i) EXPECT_EQ(cells[i], 777);
        b.cls = kestrom::detail::classify_junction(site, ring, count, mesh);
        for (int32_t j = 0; j <= n + 2; ++j)
            b.columns.push_back({ring.at(1, j), ring.at(2, j), ring.at(3, j), ring.at(4, j)});
    };
    assemble(general, n);
    kestrom::detail::with_tri_count(n, [&](auto count) {
        if constexpr (!std::is_same_v<decltype(count), int32_t>) {
            assemble(dispatched, count);
            EXPECT_EQ(dispatched.columns, general.columns) << "unrolled code for " << n;
            EXPECT_EQ(dispatched.cls, general.cls) << "unrolled code for " << n;
        }
    });

    const kestrom_reference::mesh_view view{
        [&records](int32_t t) { return records[static_cast<std::size_t>(t - 1)]; },
        [&row](int32_t, int32_t column) { return row[static_cast<std::size_t>(column)]; }};
    const std::vector<kestrom_reference::ring_column> reference = kestrom_reference::assemble_ring(view, 1);
    EXPECT_EQ(general.columns, (std::vector<column>(reference.begin(), reference.end())));
    EXPECT_EQ(general.cls, class_of(kestrom_reference::classify(view, reference)));
    return general;
}

const column none = {-1, -1, -1, -1};

TEST(junction_ring, worked_rings_and_their_class) {
    const std::vector<ring_case> cases = {
        {"no triangles", {}, {none, none, none}, junction_class::none},
        {"one triangle, one region",
         {{FACE_INTERFACE, 4, 4, 1, 0}},
         {{-1, -1, 4, 1}, {1, 101, 4, 1}, {1, 101, -1, -1}, none},
         junction_class::all_interface},
        {"one metal triangle, one region, inactive",
         {{FACE_METAL, 4, 4, 0, 1}},
         {{-1, -1, 4, 0}, {1, 101, 4, 0}, {1, 101, -1, -1}, none},
         junction_class::mixed},
        // The triangle two steps on from a lone triangle is itself, so its
        // gap faces region_b, as in a two-triangle ring.
        {"one triangle, two regions",
         {{FACE_METAL, 2, 3, 1, 0}},
         {{-1, -1, 3, 0}, {1, 101, 3, 0}, {1, 101, -1, -1}, none},
         junction_class::mixed},
        {"two triangles, same regions in the same order",
         {{FACE_INTERFACE, 1, 2}, {FACE_INTERFACE, 1, 2}},
         {{-1, -1, 2, 1}, {1, 101, 2, 1}, {2, 102, 2, 1}, {1, 101, -1, -1}, {2, 102, -1, -1}},
         junction_class::all_interface},
        {"two triangles, regions swapped",
         {{FACE_INTERFACE, 1, 2}, {FACE_INTERFACE, 2, 1}},
         {{-1, -1, 1, 1}, {1, 101, 2, 1}, {2, 102, 1, 1}, {1, 101, -1, -1}, {2, 102, -1, -1}},
         junction_class::all_interface},
        {"mixed: starts at the metal face",
         {{FACE_INTERFACE, 1, 2}, {FACE_INTERFACE, 2, 3}, {FACE_METAL, 3, 1}},
         {{-1, -1, 3, 1}, {3, 103, 1, 1}, {1, 101, 2, 1}, {2, 102, 3, 1}, {3, 103, -1, -1}, {2, 102, -1, -1}},
         junction_class::mixed},
        {"all interfaces, all active: edge-table order",
         {{FACE_INTERFACE, 1, 2}, {FACE_INTERFACE, 2, 3}, {FACE_INTERFACE, 3, 1}},
         {{-1, -1, 1, 1}, {1, 101, 2, 1}, {2, 102, 3, 1}, {3, 103, 1, 1}, {1, 101, -1, -1}, {2, 102, -1, -1}},
         junction_class::all_interface},
        {"inactive gap: starts after it",
         {{FACE_INTERFACE, 1, 2}, {FACE_INTERFACE, 2, 3, 1, 0}, {FACE_INTERFACE, 3, 1}},
         {{-1, -1, 3, 0}, {3, 103, 1, 1}, {1, 101, 2, 1}, {2, 102, 3, 0}, {3, 103, -1, -1}, {2, 102, -1, -1}},
         junction_class::mixed},
        {"a side flag of 2 is active: starts at the metal face",
         {{FACE_INTERFACE, 1, 2, 1, 2}, {FACE_INTERFACE, 2, 3}, {FACE_METAL, 3, 1}},
         {{-1, -1, 3, 1}, {3, 103, 1, 1}, {1, 101, 2, 2}, {2, 102, 3, 1}, {3, 103, -1, -1}, {2, 102, -1, -1}},
         junction_class::mixed},
        // Gap 4, before triangle 1, is inactive: the ring starts at triangle 1
        // although triangle 3 is metal.
        {"inactive last gap: starts at triangle 1",
         {{FACE_INTERFACE, 1, 2}, {FACE_INTERFACE, 2, 3}, {FACE_METAL, 3, 4}, {FACE_INTERFACE, 4, 1, 1, 0}},
         {{-1, -1, 1, 0},
          {1, 101, 2, 1},
          {2, 102, 3, 1},
          {3, 103, 4, 1},
          {4, 104, 1, 0},
          {1, 101, -1, -1},
          {2, 102, -1, -1}},
         junction_class::mixed},
        {"face kind 2 is an interface here",
         {{2, 1, 1}, {7, 1, 1}, {-1, 1, 1}},
         {{-1, -1, 1, 1}, {1, 101, 1, 1}, {2, 102, 1, 1}, {3, 103, 1, 1}, {1, 101, -1, -1}, {2, 102, -1, -1}},
         junction_class::all_interface},
        {"metal faces of one region: single-region even with every flag 0",
         {{FACE_METAL, 1, 1, 0, 0}, {FACE_METAL, 1, 1, 0, 0}, {FACE_METAL_QUIET, 1, 1, 0, 0}},
         {{-1, -1, 1, 0}, {1, 101, 1, 0}, {2, 102, 1, 0}, {3, 103, 1, 0}, {1, 101, -1, -1}, {2, 102, -1, -1}},
         junction_class::single_region},
        {"one failing triangle makes one region single-region",
         {{FACE_INTERFACE, 5, 5},
          {FACE_INTERFACE, 5, 5},
          {FACE_INTERFACE, 5, 5, 0, 1},
          {FACE_INTERFACE, 5, 5}},
         {{-1, -1, 5, 0},
          {4, 104, 5, 1},
          {1, 101, 5, 1},
          {2, 102, 5, 1},
          {3, 103, 5, 0},
          {4, 104, -1, -1},
          {2, 102, -1, -1}},
         junction_class::single_region},
        // Both regions of triangle 1 are shared with triangle 2, so the
        // triangle after that decides: it holds region 1, so gap 1 is region 2.
        {"neither side decided by the neighbour",
         {{FACE_METAL, 1, 2}, {FACE_INTERFACE, 2, 1}, {FACE_INTERFACE, 1, 3}},
         {{-1, -1, 1, 1}, {1, 101, 2, 1}, {2, 102, 1, 1}, {3, 103, 1, 1}, {1, 101, -1, -1}, {2, 102, -1, -1}},
         junction_class::mixed},
    };
    for (const ring_case &c : cases) {
        SCOPED_TRACE(c.name);
        const built b = build(c.triangles);
        EXPECT_EQ(b.columns, c.columns);
        EXPECT_EQ(b.cls, c.cls);
    }
}

// Whatever the ring, odd or even, the start rule leaves column 1 at a metal
// triangle or after an inactive gap whenever the ring has one, and the
// rotation keeps the cyclic order.
TEST(junction_ring, rotation_keeps_cyclic_order_and_starts_where_it_must) {
    for (int n = 3; n <= 8; ++n)
        for (int start = 1; start <= n; ++start) {
            std::vector<tri> ts(static_cast<std::size_t>(n), tri{FACE_INTERFACE, 1, 1});
            ts[static_cast<std::size_t>(start - 1)].kind = FACE_METAL;
            const built b = build(ts);
            for (int i = 1; i <= n; ++i)
                EXPECT_EQ(b.columns[static_cast<std::size_t>(i)][0], (start + i - 2) % n + 1)
                    << "n " << n << " metal at " << start;
            EXPECT_EQ(b.columns[static_cast<std::size_t>(n + 1)][0], start);
        }
}

// Random rings of every size, through both builds and the reference
// (compared inside build), with the class checked against its definition: kinds 0 to 3, regions from
// a small set so that sides are often shared, and flags 0 and 1.
TEST(junction_ring, unrolled_sizes_match_the_general_build) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> kind(0, 3), region(1, 3), flag(0, 1), size(0, 8);
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<tri> ts(static_cast<std::size_t>(size(rng)));
        for (tri &t : ts) t = {kind(rng), region(rng), region(rng), flag(rng), flag(rng)};
        const built b = build(ts);
        // The class by its definition, from the columns alone.
        const int32_t n = static_cast<int32_t>(ts.size());
        bool passes = n >= 1, one_region = n >= 2;
        for (int32_t j = 1; j <= n; ++j) {
            const column &c = b.columns[static_cast<std::size_t>(j)];
            const int32_t kind_j = ts[static_cast<std::size_t>(c[0] - 1)].kind;
            passes = passes && kind_j != FACE_METAL && kind_j != FACE_METAL_QUIET && c[3] != 0;
            one_region = one_region && c[2] == b.columns[1][2];
        }
        const junction_class expected = n == 0       ? junction_class::none
                                        : passes     ? junction_class::all_interface
                                        : one_region ? junction_class::single_region
                                                     : junction_class::mixed;
        EXPECT_EQ(b.cls, expected) << "ring of " << n;
        if (::testing::Test::HasFailure()) break;
    }
}

// The class the routines take from the assembly's start scan is the class
// read off column 1, and the ring assembled for counting (neither vertices
// nor rotation) has the same gaps, each with its region and flag, only not
// turned to the start: random rings of every size.
TEST(junction_ring, counting_ring_and_start_scan_agree_with_the_filling_ring) {
    using kestrom::detail::ring_use;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> kind(0, 3), region(1, 3), flag(0, 1), size(0, 8);
    for (int trial = 0; trial < 2000; ++trial) {
        const int32_t n = size(rng);
        std::vector<mesh_triangle> records;
        for (int32_t k = 0; k < n; ++k)
            records.push_back({0, region(rng), region(rng), kind(rng), flag(rng), flag(rng)});
        std::vector<int32_t> row(static_cast<std::size_t>(3 + 2 * n), 0);
        row[0] = n;
        for (int32_t k = 1; k <= n; ++k) {
            row[static_cast<std::size_t>(2 * k + 1)] = k;
            row[static_cast<std::size_t>(2 * k + 2)] = 100 + k;
        }
        surface_mesh mesh;
        mesh.triangles = kestrom::describe(records.data(), 1, n);
        mesh.edges = kestrom::describe(row.data(), 1, 1, 0, static_cast<int64_t>(row.size()),
                                       kestrom::order::row_major);
        const kestrom::detail::call_site site{"test", 1};
        std::vector<int32_t> filling(junction_ring::cell_count(n)), counting(filling.size());
        junction_ring f{filling.data(), n}, c{counting.data(), n};
        const bool f_start = build_junction_ring<ring_use::filling>(site, 1, n, mesh, f);
        const bool c_start = build_junction_ring<ring_use::counting>(site, 1, n, mesh, c);
        const junction_class by_column = kestrom::detail::classify_junction(site, f, n, mesh);
        EXPECT_EQ(kestrom::detail::classify_assembled_junction(f, n, f_start), by_column);
        EXPECT_EQ(kestrom::detail::classify_assembled_junction(c, n, c_start), by_column);
        // Gap j of the counting ring is gap j of the filling ring turned back.
        std::multiset<std::array<int32_t, 3>> f_gaps, c_gaps;
        for (int32_t j = 1; j <= n; ++j) {
            f_gaps.insert({f.at(1, j), f.at(3, j), f.at(4, j)});
            c_gaps.insert({c.at(1, j), c.at(3, j), c.at(4, j)});
        }
        EXPECT_EQ(f_gaps, c_gaps) << "ring of " << n;
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
