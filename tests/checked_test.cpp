// The checked build: every limit the routines rely on is caught before the
// read or write that would break it, with one line naming the routine, the
// edge, the array and the index.
#include "caller_records.hpp"

namespace kestrom_test {
namespace {

// A two-triangle edge 2 of interfaces between regions 1 and 2 and a junction
// edge 3 of three triangles, regions 0..3, lists of `rows` rows.
struct checked_setup {
    explicit checked_setup(int rows = 8, const layout &l = layout{}) : c(l, 4, 3, 9, 3, rows) {
        c.set_edge(2, {2, 11, 12, 1, 101, 2, 102});
        c.set_edge(3, {3, 11, 13, 1, 101, 2, 102, 3, 103});
        c.tri(1) = {0, 1, 2, FACE_INTERFACE, 1, 1};
        c.tri(2) = {0, 2, 3, FACE_INTERFACE, 1, 1};
        c.tri(3) = {0, 3, 1, FACE_METAL, 1, 1};
    }
    void count_2(int32_t e) { KESTROM_2_0(&e, &c.mesh, &c.set()); }
    void fill_2(int32_t e) { KESTROM_2(&e, &c.mesh, &c.set(), &source, c.seen.data(), c.seq.data()); }
    void count_3(int32_t e) { KESTROM_3_0(&e, &c.mesh, &c.set()); }
    void fill_3(int32_t e) { KESTROM_3(&e, &c.mesh, &c.set(), &source, c.seen.data(), c.seq.data()); }
    caller_records c;
    int32_t source = 1;
};

TEST(checked_build, correct_calls_pass) {
    checked_setup s;
    s.count_2(2);
    s.count_3(3);
    s.fill_2(2);
    s.fill_3(3);
    EXPECT_EQ(s.c.count(1, 1), 4);
}

TEST(checked_build_death, edge_row_outside_the_table) {
    checked_setup s;
    EXPECT_DEATH(s.count_2(4),
                 "kestrom: KESTROM_2_0, edge 4: index 4 of edges \\(edge row\\) is outside 1\\.\\.3");
    EXPECT_DEATH(s.fill_3(0),
                 "kestrom: KESTROM_3, edge 0: index 0 of edges \\(edge row\\) is outside 1\\.\\.3");
}

TEST(checked_build_death, junction_row_shorter_than_its_tri_count) {
    checked_setup s;
    s.c.edge(3, 0) = 4;  // columns up to 10, the table has 0..8
    EXPECT_DEATH(s.count_3(3), "KESTROM_3_0, edge 3: index 9 of edges \\(column\\) is outside 0\\.\\.8");
}

TEST(checked_build_death, triangle_outside_the_array) {
    checked_setup s;
    s.c.edge(2, 5) = 5;
    EXPECT_DEATH(s.count_2(2), "KESTROM_2_0, edge 2: index 5 of triangles is outside 1\\.\\.4");
    s.c.edge(3, 7) = 0;
    EXPECT_DEATH(s.fill_3(3), "KESTROM_3, edge 3: index 0 of triangles is outside 1\\.\\.4");
}

TEST(checked_build_death, region_outside_the_region_set) {
    checked_setup s;
    s.c.tri(1).region_b = 4;
    EXPECT_DEATH(s.count_2(2), "KESTROM_2_0, edge 2: index 4 of regions is outside 0\\.\\.3");
    s.c.tri(1).region_b = 2;
    s.c.tri(3).region_b = 9;  // the gap from triangle 3 back to 1 takes region 9
    EXPECT_DEATH(s.count_3(3), "KESTROM_3_0, edge 3: index 9 of regions is outside 0\\.\\.3");
}

TEST(checked_build_death, region_below_0_in_the_per_region_arrays) {
    layout l;
    l.region_lower = -2;
    checked_setup s(8, l);
    s.c.tri(1).region_a = -1;
    s.count_2(2);  // counting has no per-region arrays: region -1 is in the set
    EXPECT_DEATH(s.fill_2(2),
                 "KESTROM_2, edge 2: region -1 is below 0 and has no element in region_seen/region_seq");
}

TEST(checked_build_death, list_too_small_for_its_new_count) {
    checked_setup s(1);
    s.c.region(1).count_1 = 1;
    EXPECT_DEATH(s.fill_2(2), "KESTROM_2, edge 2: index 2 of list_1 \\(row\\) is outside 1\\.\\.1");
    s.c.region(1).count_1 = 0;
    s.c.region(2).count_2 = 1;
    EXPECT_DEATH(s.fill_2(2), "KESTROM_2, edge 2: index 2 of list_2 \\(row\\) is outside 1\\.\\.1");
}

TEST(checked_build_death, list_without_columns_0_to_10) {
    checked_setup s;
    s.c.region(2).list_1.dim[1].extent = 10;
    EXPECT_DEATH(s.fill_3(3), "KESTROM_3, edge 3: index 10 of list_1 \\(column 10\\) is outside 0\\.\\.9");
    s.c.region(2).list_1.dim[1].extent = 11;
    s.c.region(2).list_1.dim[1].lower_bound = 1;
    EXPECT_DEATH(s.fill_3(3), "KESTROM_3, edge 3: index 0 of list_1 \\(column 0\\) is outside 1\\.\\.11");
}

}  // namespace
}  // namespace kestrom_test
