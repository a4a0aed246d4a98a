// Junction edges through the exported routines: the rows of each class, their
// global numbers, and agreement of the counting and the filling routine.
#include "caller_records.hpp"

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace kestrom_test {
namespace {

struct tri {
    int32_t kind, region_a, region_b, active_a = 1, active_b = 1, tag = 0;
};

struct row_spec {
    int32_t region;
    int list;
    int32_t plus, minus;  // ring triangles, numbered as in the edge row
    int32_t number;       // global number
};

// Triangles 1..n around edge 3, free vertices 101..100+n, regions 0..6,
// basis_total 40 on entry.
struct junction_setup {
    static constexpr int32_t source = 5, total = 40;

    junction_setup(const layout &l, const std::vector<tri> &ts, int32_t tri_count_override = -999)
        : c(l, 10, 4, 2 * 9 + 3, 6, 12), edge(static_cast<int32_t>(l.edge_lower + 2)) {
        const int32_t n = static_cast<int32_t>(ts.size());
        c.edge(edge, 0) = tri_count_override == -999 ? n : tri_count_override;
        c.edge(edge, 1) = 61;
        c.edge(edge, 2) = 62;
        for (int32_t k = 1; k <= n; ++k) {
            const tri &t = ts[static_cast<std::size_t>(k - 1)];
            c.edge(edge, 2 * k + 1) = number(k);
            c.edge(edge, 2 * k + 2) = 100 + k;
            c.tri(number(k)) = {t.tag, t.region_a, t.region_b, t.kind, t.active_a, t.active_b};
        }
        c.set().basis_total = total;
    }
    // Ring triangle k is stored as triangle lower+k, so that the routines
    // must go through the triangle array's lower bound.
    int32_t number(int32_t k) const { return static_cast<int32_t>(c.shape().triangle_lower) + k; }

    void count() { KESTROM_3_0(&edge, &c.mesh, &c.set()); }
    void fill() {
        const int32_t s = source;
        KESTROM_3(&edge, &c.mesh, &c.set(), &s, c.seen.data(), c.seq.data());
    }

    caller_records c;
    int32_t edge;
};

struct fill_case {
    const char *name;
    std::vector<tri> triangles;
    std::vector<row_spec> rows;  // in the order they are written
    int32_t total_after;
};

void check_fill_case(const layout &l, const fill_case &fc) {
    SCOPED_TRACE(testing::Message() << l.name << ": " << fc.name);
    junction_setup counting(l, fc.triangles);
    junction_setup filling(l, fc.triangles);
    counting.c.region(2).count_1 = filling.c.region(2).count_1 = 2;  // rows already in use
    const auto before_count = counting.c.snapshot();
    EXPECT_EQ(captured_stdout([&] { counting.count(); }), "");
    EXPECT_TRUE(counting.c.changed_only_new_rows(before_count, false));
    EXPECT_EQ(counting.c.snapshot().lists, before_count.lists);

    for (int32_t r = 0; r <= 6; ++r)
        filling.c.seen[static_cast<std::size_t>(r)] = 0, filling.c.seq[static_cast<std::size_t>(r)] = r;
    count_map want = filling.c.all_counts();
    const auto before_fill = filling.c.snapshot();
    EXPECT_EQ(captured_stdout([&] { filling.fill(); }), "");
    EXPECT_TRUE(filling.c.changed_only_new_rows(before_fill));
    for (const row_spec &r : fc.rows) {
        const int32_t at = ++want[{r.region, r.list}];
        const row_values v = {filling.edge,
                              61,
                              62,
                              filling.number(r.plus),
                              100 + r.plus,
                              filling.number(r.minus),
                              100 + r.minus,
                              want[{r.region, 1}],
                              r.number,
                              junction_setup::source,
                              r.region + 1};
        EXPECT_EQ(filling.c.row(r.region, r.list, at), v)
            << "region " << r.region << " list_" << r.list << " row " << at;
    }
    EXPECT_EQ(filling.c.all_counts(), want);
    EXPECT_EQ(counting.c.all_counts(), want);
    EXPECT_EQ(filling.c.set().basis_total, fc.total_after);
    EXPECT_EQ(counting.c.set().basis_total, junction_setup::total);
    for (int32_t r = 0; r <= 6; ++r) {
        bool got = false;
        for (const row_spec &s : fc.rows) got |= s.region == r;
        EXPECT_EQ(filling.c.seen[static_cast<std::size_t>(r)], got ? 1 : 0);
        EXPECT_EQ(filling.c.seq[static_cast<std::size_t>(r)], got ? r + 1 : r);
    }
}

const std::vector<fill_case> &fill_cases() {
    const int32_t I = FACE_INTERFACE, M = FACE_METAL, Q = FACE_METAL_QUIET;
    static const std::vector<fill_case> cases = {
        {"all-interface ring of three regions",
         {{I, 1, 2}, {I, 2, 3}, {I, 3, 1}},
         {{2, 1, 1, 2, 41},
          {2, 2, 1, 2, 42},
          {3, 1, 2, 3, 41},
          {3, 2, 2, 3, 42},
          {1, 1, 3, 1, 41},
          {1, 2, 3, 1, 42}},
         42},
        {"mixed: one basis function from the metal face round to it",
         {{I, 1, 2}, {I, 2, 3}, {M, 3, 1}},
         {{1, 1, 3, 1, 41}, {2, 1, 1, 2, 41}, {3, 1, 2, 3, 41}},
         41},
        {"mixed: inactive gap gets no row",
         {{I, 1, 2}, {I, 2, 3, 1, 0}, {I, 3, 1}},
         {{1, 1, 3, 1, 41}, {2, 1, 1, 2, 41}},
         41},
        // Any non-zero side flag is active, for the start rule too: the ring
        // starts at the metal face, not after the gap whose flag is 2.
        {"mixed: a side flag of 2 is active and the ring starts at the metal face",
         {{I, 1, 2, 1, 2}, {I, 2, 3}, {M, 3, 1}},
         {{1, 1, 3, 1, 41}, {2, 1, 1, 2, 41}, {3, 1, 2, 3, 41}},
         41},
        // Gap 4 precedes triangle 1, so the first run opens there and the
        // metal face opens the second.
        {"mixed: the inactive last gap starts the ring at triangle 1",
         {{I, 1, 2}, {I, 2, 3}, {M, 3, 4}, {I, 4, 1, 1, 0}},
         {{2, 1, 1, 2, 41}, {3, 1, 2, 3, 41}, {4, 1, 3, 4, 42}},
         42},
        {"mixed: three metal faces, a basis function each",
         {{M, 1, 2}, {M, 2, 3}, {Q, 3, 1}},
         {{2, 1, 1, 2, 41}, {3, 1, 2, 3, 42}, {1, 1, 3, 1, 43}},
         43},
        {"mixed: two metal faces, runs across the interfaces between them",
         {{M, 4, 1}, {I, 1, 2}, {I, 2, 3}, {M, 3, 4}},
         {{1, 1, 1, 2, 41}, {2, 1, 2, 3, 41}, {3, 1, 3, 4, 41}, {4, 1, 4, 1, 42}},
         42},
        {"single-region, tags 5 7 7: one turn",
         {{M, 1, 1, 1, 1, 5}, {M, 1, 1, 1, 1, 7}, {M, 1, 1, 1, 1, 7}},
         {{1, 1, 3, 1, 41}, {1, 1, 1, 2, 42}},
         42},
        {"single-region, tags 7 5 7: no turn",
         {{M, 1, 1, 1, 1, 7}, {M, 1, 1, 1, 1, 5}, {M, 1, 1, 1, 1, 7}},
         {{1, 1, 1, 2, 41}, {1, 1, 2, 3, 42}},
         42},
        {"single-region, tags 7 7 5: two turns",
         {{M, 1, 1, 1, 1, 7}, {M, 1, 1, 1, 1, 7}, {M, 1, 1, 1, 1, 5}},
         {{1, 1, 2, 3, 41}, {1, 1, 3, 1, 42}},
         42},
        {"single-region, tags all equal: order as delivered",
         {{M, 1, 1, 1, 1, 7}, {M, 1, 1, 1, 1, 7}, {M, 1, 1, 1, 1, 7}},
         {{1, 1, 1, 2, 41}, {1, 1, 2, 3, 42}},
         42},
        {"single-region, tags all different: order as delivered",
         {{M, 1, 1, 1, 1, 5}, {M, 1, 1, 1, 1, 6}, {M, 1, 1, 1, 1, 7}},
         {{1, 1, 1, 2, 41}, {1, 1, 2, 3, 42}},
         42},
        // Surface tags reorder only a ring of three.
        {"single-region of four, tags 5 7 7 7: order as delivered",
         {{M, 1, 1, 1, 1, 5}, {M, 1, 1, 1, 1, 7}, {M, 1, 1, 1, 1, 7}, {M, 1, 1, 1, 1, 7}},
         {{1, 1, 1, 2, 41}, {1, 1, 2, 3, 42}, {1, 1, 3, 4, 43}},
         43},
        {"single-region of five, tags 7 7 5 7 7: order as delivered",
         {{M, 3, 3, 1, 1, 7}, {I, 3, 3, 1, 1, 7}, {M, 3, 3, 1, 1, 5}, {M, 3, 3, 1, 1, 7}, {I, 3, 3, 1, 1, 7}},
         {{3, 1, 1, 2, 41}, {3, 1, 2, 3, 42}, {3, 1, 3, 4, 43}, {3, 1, 4, 5, 44}},
         44},
        {"single-region ignores flags",
         {{M, 1, 1, 0, 0}, {M, 1, 1, 0, 0}, {M, 1, 1, 0, 0}},
         {{1, 1, 1, 2, 41}, {1, 1, 2, 3, 42}},
         42},
        {"single-region of four, starting after the inactive gap",
         {{I, 5, 5}, {I, 5, 5, 0, 0}, {I, 5, 5}, {I, 5, 5}},
         {{5, 1, 3, 4, 41}, {5, 1, 4, 1, 42}, {5, 1, 1, 2, 43}},
         43},
        {"all-interface of one region: the closing gap gets rows too",
         {{I, 1, 1}, {I, 1, 1}, {I, 1, 1}},
         {{1, 1, 1, 2, 41},
          {1, 2, 1, 2, 42},
          {1, 1, 2, 3, 41},
          {1, 2, 2, 3, 42},
          {1, 1, 3, 1, 41},
          {1, 2, 3, 1, 42}},
         42},
        {"all-interface, face kinds that are neither metal nor interface",
         {{2, 1, 1}, {7, 1, 1}, {-1, 1, 1}},
         {{1, 1, 1, 2, 41},
          {1, 2, 1, 2, 42},
          {1, 1, 2, 3, 41},
          {1, 2, 2, 3, 42},
          {1, 1, 3, 1, 41},
          {1, 2, 3, 1, 42}},
         42},
        {"two interfaces between regions 1 and 2",
         {{I, 1, 2}, {I, 2, 1}},
         {{2, 1, 1, 2, 41}, {2, 2, 1, 2, 42}, {1, 1, 2, 1, 41}, {1, 2, 2, 1, 42}},
         42},
        {"two interfaces with the same order of regions",
         {{I, 1, 2}, {I, 1, 2}},
         {{2, 1, 1, 2, 41}, {2, 2, 1, 2, 42}, {2, 1, 2, 1, 41}, {2, 2, 2, 1, 42}},
         42},
        {"one interface triangle of one region", {{I, 4, 4}}, {{4, 1, 1, 1, 41}, {4, 2, 1, 1, 42}}, 42},
        {"one metal triangle of one region", {{M, 4, 4}}, {{4, 1, 1, 1, 41}}, 41},
        {"one metal triangle, inactive", {{M, 4, 4, 0, 0}}, {}, 40},
        // A lone triangle between two regions: its gap faces region_b.
        {"one metal triangle between two regions", {{M, 2, 3, 1, 1}}, {{3, 1, 1, 1, 41}}, 41},
        {"one metal triangle between two regions, region_b inactive", {{M, 2, 3, 1, 0}}, {}, 40},
        {"no triangles", {}, {}, 40},
    };
    return cases;
}

class junction_layouts : public testing::TestWithParam<layout> {};

TEST_P(junction_layouts, rows_of_every_class) {
    for (const fill_case &fc : fill_cases()) check_fill_case(GetParam(), fc);
}

INSTANTIATE_TEST_SUITE_P(all, junction_layouts, testing::ValuesIn(all_layouts()),
                         [](const testing::TestParamInfo<layout> &info) { return info.param.name; });

// The worked all-interface example with counts, region_seen and region_seq
// already in use.
TEST(junction, all_interface_rows_continue_counts_and_sequences) {
    junction_setup s(layout{}, {{FACE_INTERFACE, 1, 2}, {FACE_INTERFACE, 2, 3}, {FACE_INTERFACE, 3, 1}});
    s.c.region(1).count_1 = 4;
    s.c.region(2).count_2 = 6;
    s.c.region(3).count_1 = s.c.region(3).count_2 = 2;
    s.c.seen[1] = 0, s.c.seen[2] = 5, s.c.seen[3] = 0;
    s.c.seq[1] = 7, s.c.seq[2] = 3, s.c.seq[3] = 0;
    s.fill();
    EXPECT_EQ(s.c.row(2, 1, 1), (row_values{s.edge, 61, 62, 2, 101, 3, 102, 1, 41, 5, 3}));
    EXPECT_EQ(s.c.row(2, 2, 7), (row_values{s.edge, 61, 62, 2, 101, 3, 102, 1, 42, 5, 3}));
    EXPECT_EQ(s.c.row(3, 1, 3), (row_values{s.edge, 61, 62, 3, 102, 4, 103, 3, 41, 5, 1}));
    EXPECT_EQ(s.c.row(3, 2, 3), (row_values{s.edge, 61, 62, 3, 102, 4, 103, 3, 42, 5, 1}));
    EXPECT_EQ(s.c.row(1, 1, 5), (row_values{s.edge, 61, 62, 4, 103, 2, 101, 5, 41, 5, 8}));
    EXPECT_EQ(s.c.row(1, 2, 1), (row_values{s.edge, 61, 62, 4, 103, 2, 101, 5, 42, 5, 8}));
    EXPECT_EQ(s.c.set().basis_total, 42);
    EXPECT_EQ((std::vector<int32_t>{s.c.seen[1], s.c.seen[2], s.c.seen[3]}), (std::vector<int32_t>{1, 5, 1}));
    EXPECT_EQ((std::vector<int32_t>{s.c.seq[1], s.c.seq[2], s.c.seq[3]}), (std::vector<int32_t>{8, 3, 1}));
}

// A negative tri_count allows no ring: neither routine changes anything.
TEST(junction, negative_tri_count_does_nothing) {
    for (int32_t n : {-1, -7}) {
        junction_setup s(layout{}, {{FACE_METAL, 1, 2}, {FACE_METAL, 2, 1}}, n);
        const auto before = s.c.snapshot();
        s.count();
        s.fill();
        EXPECT_TRUE(s.c.changed_only_new_rows(before, false));
        for (int32_t r = 0; r <= 6; ++r) EXPECT_EQ(s.c.count(r, 1) + s.c.count(r, 2), 0);
    }
}

// Generated junctions of 0 to 8 triangles with random face kinds, flags,
// regions and tags: the counting routine raises exactly the counts that the
// filling routine raises, and the filling routine hands out the numbers
// N+1..N+m, each on at least one row.
TEST(junction, counting_and_filling_agree_on_generated_junctions) {
    std::mt19937 rng(20261222);
    auto pick = [&rng](std::initializer_list<int32_t> values) {
        return *(values.begin() + std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng));
    };
    const std::vector<layout> layouts = all_layouts();
    for (int trial = 0; trial < 3000; ++trial) {
        const layout &l = layouts[static_cast<std::size_t>(trial) % layouts.size()];
        const int n = std::uniform_int_distribution<int>(0, 8)(rng);
        std::vector<tri> ts;
        const int32_t low = static_cast<int32_t>(std::max<int64_t>(0, l.region_lower));
        std::uniform_int_distribution<int32_t> region(low, std::min(low + pick({0, 1, 2, 5}), 6));
        for (int k = 0; k < n; ++k)
            ts.push_back({pick({0, 1, 1, 3, 2, -1}), region(rng), region(rng), pick({1, 1, 0, 2}),
                          pick({1, 1, 0, -3}), pick({1, 2, 3})});
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << n << " triangles");
        junction_setup counting(l, ts), filling(l, ts);
        counting.count();
        const auto before = filling.c.snapshot();
        filling.fill();
        ASSERT_EQ(counting.c.all_counts(), filling.c.all_counts());
        ASSERT_TRUE(filling.c.changed_only_new_rows(before));
        std::set<int32_t> numbers;
        for (int32_t r = low; r <= 6; ++r)
            for (int list = 1; list <= 2; ++list)
                for (int32_t k = 1; k <= filling.c.count(r, list); ++k)
                    numbers.insert(filling.c.row(r, list, k)[BASIS_GLOBAL_INDEX]);
        const int32_t m = filling.c.set().basis_total - junction_setup::total;
        ASSERT_EQ(numbers.size(), static_cast<std::size_t>(m));
        if (m > 0) {
            ASSERT_EQ(*numbers.begin(), junction_setup::total + 1);
            ASSERT_EQ(*numbers.rbegin(), junction_setup::total + m);
        }
    }
}

}  // namespace
}  // namespace kestrom_test
