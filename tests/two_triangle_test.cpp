// Edges shared by two triangles: every acting case, every non-acting family,
// the warnings, row orientation, global numbers and the seen update, under
// every layout of the caller's records.
#include "caller_records.hpp"

#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

namespace kestrom_test {
namespace {

enum class faces { metal_metal, metal_interface, interface_interface };
enum class warn { none, superfluous_if_plain_metal, redundant };

struct expected_row {
    char side;  // 'A': region RA, 'B': region RB
    int list;
    bool exchanged;
    int number;  // global number minus basis_total on entry
};

struct acting_case {
    faces f;
    bool equal_regions;
    int a, b;
    warn warning;
    std::vector<expected_row> rows;
};

// The twelve cases that act, rows in the order they are written.
const std::vector<acting_case> &acting_cases() {
    using F = faces;
    static const std::vector<acting_case> cases = {
        {F::metal_metal, false, 1, 0, warn::none, {{'A', 1, false, 1}}},
        {F::metal_metal, false, 0, 1, warn::none, {{'B', 1, false, 1}}},
        {F::metal_metal, false, 1, 1, warn::none, {{'A', 1, false, 1}, {'B', 1, false, 2}}},
        {F::metal_metal, true, 1, 1, warn::none, {{'A', 1, false, 1}}},
        {F::metal_interface, false, 1, 0, warn::superfluous_if_plain_metal, {{'A', 1, false, 1}}},
        {F::metal_interface, false, 0, 1, warn::superfluous_if_plain_metal, {{'B', 1, false, 1}}},
        {F::metal_interface, false, 1, 1, warn::none, {{'A', 1, false, 1}, {'B', 1, true, 1}}},
        {F::metal_interface, true, 1, 1, warn::redundant, {{'A', 1, false, 1}, {'A', 1, true, 1}}},
        {F::interface_interface, false, 1, 0, warn::none, {{'A', 1, false, 1}}},
        {F::interface_interface, false, 0, 1, warn::none, {{'B', 1, false, 1}}},
        {F::interface_interface,
         false,
         1,
         1,
         warn::none,
         {{'A', 1, false, 1}, {'B', 1, true, 1}, {'A', 2, false, 2}, {'B', 2, true, 2}}},
        {F::interface_interface,
         true,
         1,
         1,
         warn::redundant,
         {{'A', 1, false, 1}, {'A', 1, true, 1}, {'A', 2, false, 2}, {'A', 2, true, 2}}},
    };
    return cases;
}

bool is_metal(int k) { return k == 0 || k == 3; }

// The acting case for face kinds and flags, or null when nothing happens.
const acting_case *find_case(int k1, int k2, bool equal, int a, int b) {
    auto known = [](int k) { return k == 0 || k == 1 || k == 3; };
    if (!known(k1) || !known(k2)) return nullptr;
    const faces f = is_metal(k1) && is_metal(k2)     ? faces::metal_metal
                    : !is_metal(k1) && !is_metal(k2) ? faces::interface_interface
                                                     : faces::metal_interface;
    for (const acting_case &c : acting_cases())
        if (c.f == f && c.equal_regions == equal && c.a == a && c.b == b) return &c;
    return nullptr;
}

std::string expected_output(const acting_case *c, int k1, int k2) {
    if (c == nullptr) return "";
    switch (c->warning) {
        case warn::none:
            return "";
        case warn::redundant:
            return redundant_interface_line;
        case warn::superfluous_if_plain_metal:
            return (k1 == 0 || k2 == 0) ? superfluous_metal_line : "";
    }
    return "";
}

// One two-triangle edge between regions RA = 2 and RB = 4 (or 2 and 2), with
// counts, basis_total, region_seen and region_seq already in use.
struct edge_setup {
    static constexpr int32_t ra = 2, rb_different = 4, node_1 = 11, node_2 = 12;
    static constexpr int32_t vertex_1 = 101, vertex_2 = 102, source = 77, total = 40;

    explicit edge_setup(const layout &l, int k1, int k2, bool equal, int a, int b, int32_t rb_override = 0)
        : c(l, 8, 4, 7, 5, 10),
          rb(rb_override ? rb_override
             : equal     ? ra
                         : rb_different) {
        edge = static_cast<int32_t>(l.edge_lower + 2);
        t1 = static_cast<int32_t>(l.triangle_lower + 1);
        t2 = static_cast<int32_t>(l.triangle_lower + 4);
        c.set_edge(edge, {2, node_1, node_2, t1, vertex_1, t2, vertex_2});
        c.tri(t1) = {9, ra, rb, k1, a, b};
        // The second triangle's regions and flags must not matter.
        c.tri(t2) = {9, 0, 1, k2, 0, 0};
        c.region(2).count_1 = 3;
        c.region(2).count_2 = 5;
        c.region(4).count_1 = 1;
        c.region(4).count_2 = 0;
        c.set().basis_total = total;
        c.seen[2] = 0, c.seq[2] = 7;  // region 2 starts a new span
        c.seen[4] = 5, c.seq[4] = 3;  // region 4 already seen
    }

    void count() { KESTROM_2_0(&edge, &c.mesh, &c.set()); }
    void fill() {
        const int32_t s = source;
        KESTROM_2(&edge, &c.mesh, &c.set(), &s, c.seen.data(), c.seq.data());
    }

    caller_records c;
    int32_t rb, edge, t1, t2;
};

// Checks both routines on one case against the expected rows.
void check_case(const layout &l, int k1, int k2, bool equal, int a, int b) {
    SCOPED_TRACE(testing::Message() << l.name << ": kinds " << k1 << "," << k2
                                    << (equal ? " equal" : " different") << " regions, flags " << a << ","
                                    << b);
    const acting_case *expected = find_case(k1, k2, equal, a, b);
    const std::string output = expected_output(expected, k1, k2);

    edge_setup counting(l, k1, k2, equal, a, b);
    count_map want = counting.c.all_counts();
    const auto before_count = counting.c.snapshot();
    EXPECT_EQ(captured_stdout([&] { counting.count(); }), output);
    EXPECT_TRUE(counting.c.changed_only_new_rows(before_count, false));
    EXPECT_EQ(counting.c.snapshot().lists, before_count.lists) << "the counting routine wrote a row";
    EXPECT_EQ(counting.c.set().basis_total, edge_setup::total);

    edge_setup filling(l, k1, k2, equal, a, b);
    const auto before_fill = filling.c.snapshot();
    EXPECT_EQ(captured_stdout([&] { filling.fill(); }), output);
    EXPECT_TRUE(filling.c.changed_only_new_rows(before_fill));

    int numbers = 0;
    std::map<int32_t, int32_t> seq_after = {{2, 8}, {4, 3}};
    if (expected != nullptr) {
        for (const expected_row &row : expected->rows) {
            const int32_t r = row.side == 'A' ? edge_setup::ra : filling.rb;
            const int32_t at = ++want[{r, row.list}];
            const int32_t plus = row.exchanged ? filling.t2 : filling.t1;
            const int32_t plus_v = row.exchanged ? edge_setup::vertex_2 : edge_setup::vertex_1;
            const int32_t minus = row.exchanged ? filling.t1 : filling.t2;
            const int32_t minus_v = row.exchanged ? edge_setup::vertex_1 : edge_setup::vertex_2;
            const row_values v = {filling.edge,
                                  edge_setup::node_1,
                                  edge_setup::node_2,
                                  plus,
                                  plus_v,
                                  minus,
                                  minus_v,
                                  want[{r, 1}],
                                  edge_setup::total + row.number,
                                  edge_setup::source,
                                  seq_after[r]};
            EXPECT_EQ(filling.c.row(r, row.list, at), v)
                << "region " << r << " list_" << row.list << " row " << at;
            numbers = std::max(numbers, row.number);
        }
    }
    EXPECT_EQ(counting.c.all_counts(), want);
    EXPECT_EQ(filling.c.all_counts(), want);
    EXPECT_EQ(filling.c.set().basis_total, edge_setup::total + numbers);
    bool region_2_rows = false;
    if (expected)
        for (const expected_row &row : expected->rows)
            region_2_rows |= (row.side == 'A' ? edge_setup::ra : filling.rb) == 2;
    EXPECT_EQ(filling.c.seen[2], region_2_rows ? 1 : 0);
    EXPECT_EQ(filling.c.seq[2], region_2_rows ? 8 : 7);
    EXPECT_EQ(filling.c.seen[4], 5);
    EXPECT_EQ(filling.c.seq[4], 3);
}

class two_triangle_layouts : public testing::TestWithParam<layout> {};

// The twelve acting cases with every pair of face kinds that gives them.
TEST_P(two_triangle_layouts, acting_cases_count_fill_and_warn) {
    for (int k1 : {0, 1, 3})
        for (int k2 : {0, 1, 3})
            for (const acting_case &c : acting_cases()) {
                const faces f = is_metal(k1) && is_metal(k2)     ? faces::metal_metal
                                : !is_metal(k1) && !is_metal(k2) ? faces::interface_interface
                                                                 : faces::metal_interface;
                if (c.f == f) check_case(GetParam(), k1, k2, c.equal_regions, c.a, c.b);
            }
}

// One triangle record of every layout with the edge row, regions and lists
// in the same layout: a representative non-acting case must touch nothing.
TEST_P(two_triangle_layouts, non_acting_case_touches_nothing) {
    check_case(GetParam(), 1, 1, true, 1, 0);
    check_case(GetParam(), 2, 1, false, 1, 1);
}

INSTANTIATE_TEST_SUITE_P(all, two_triangle_layouts, testing::ValuesIn(all_layouts()),
                         [](const testing::TestParamInfo<layout> &info) { return info.param.name; });

// Every combination of face kinds (valid and not), equal or different
// regions, and flags 0, 1 and values that are neither.
TEST(two_triangle, every_combination_acts_exactly_as_the_case_table) {
    const layout l;
    for (int k1 : {0, 1, 3, 2, -1, 4})
        for (int k2 : {0, 1, 3, 2, -1})
            for (bool equal : {false, true})
                for (int a : {0, 1, 2, -1})
                    for (int b : {0, 1, 2, -1}) check_case(l, k1, k2, equal, a, b);
}

// A side whose flag is not 1 never has its region looked up: with a region
// number far outside the region set, only RA is touched.
TEST(two_triangle, inactive_side_region_is_never_looked_up) {
    for (int k : {0, 1}) {
        edge_setup s(layout{}, k, 1, false, 1, 0, -100000);
        const auto before = s.c.snapshot();
        captured_stdout([&] { s.count(); });
        EXPECT_EQ(s.c.count(2, 1), 4);
        captured_stdout([&] { s.fill(); });
        EXPECT_EQ(s.c.count(2, 1), 5);
        EXPECT_EQ(s.c.row(2, 1, 5)[BASIS_GLOBAL_INDEX], 41);
        EXPECT_TRUE(s.c.changed_only_new_rows(before));
    }
}

// What the routines must not read: column 0, the second triangle's regions
// and flags, and both surface tags.
TEST(two_triangle, unread_fields_change_nothing) {
    auto run = [](auto &&perturb) {
        edge_setup s(layout{}, 1, 1, false, 1, 1);
        perturb(s);
        std::string out = captured_stdout([&] { s.count(); });
        for (int32_t r : {2, 4}) s.c.region(r).count_1 = 0, s.c.region(r).count_2 = 0;
        out += captured_stdout([&] { s.fill(); });
        std::vector<row_values> rows;
        for (int32_t r : {2, 4})
            for (int list = 1; list <= 2; ++list)
                for (int k = 1; k <= s.c.count(r, list); ++k) rows.push_back(s.c.row(r, list, k));
        return std::make_tuple(out, rows, s.c.set().basis_total);
    };
    const auto baseline = run([](edge_setup &) {});
    EXPECT_EQ(std::get<1>(baseline).size(), 4u);
    for (int32_t col0 : {99, 0, -3})
        EXPECT_EQ(run([&](edge_setup &s) { s.c.edge(s.edge, 0) = col0; }), baseline);
    EXPECT_EQ(run([](edge_setup &s) { s.c.tri(s.t2) = {123, 7, 7, 1, 1, 1}; }), baseline);
    EXPECT_EQ(run([](edge_setup &s) { s.c.tri(s.t2) = {-5, -9, 3, 1, 2, -1}; }), baseline);
    EXPECT_EQ(run([](edge_setup &s) { s.c.tri(s.t1).surface_tag = 31; }), baseline);
}

// The worked example: interface faces between regions 1 and 2, both sides
// active; the two list_1 rows share one number and the two list_2 rows the
// next, region 2 seeing the triangles exchanged.
TEST(two_triangle, worked_example_edge_17) {
    caller_records c(layout{}, 2, 17, 7, 2, 4);
    c.set_edge(17, {2, 5, 6, 1, 30, 2, 31});
    c.tri(1) = {0, 1, 2, FACE_INTERFACE, 1, 1};
    c.tri(2) = {0, 2, 1, FACE_INTERFACE, 1, 1};
    count_edge(c, 17);
    EXPECT_EQ(c.count(1, 1), 1);
    EXPECT_EQ(c.count(2, 1), 1);
    EXPECT_EQ(c.count(1, 2), 1);
    EXPECT_EQ(c.count(2, 2), 1);
    c.size_lists_to_counts();
    for (int32_t r : {1, 2}) c.region(r).count_1 = c.region(r).count_2 = 0;
    for (int32_t r : {1, 2}) c.seen[static_cast<std::size_t>(r)] = 0;
    fill_edge(c, 17, 3);
    EXPECT_EQ(c.row(1, 1, 1), (row_values{17, 5, 6, 1, 30, 2, 31, 1, 1, 3, 1}));
    EXPECT_EQ(c.row(2, 1, 1), (row_values{17, 5, 6, 2, 31, 1, 30, 1, 1, 3, 1}));
    EXPECT_EQ(c.row(1, 2, 1), (row_values{17, 5, 6, 1, 30, 2, 31, 1, 2, 3, 1}));
    EXPECT_EQ(c.row(2, 2, 1), (row_values{17, 5, 6, 2, 31, 1, 30, 1, 2, 3, 1}));
    EXPECT_EQ(c.set().basis_total, 2);
}

// The text of a line converted from UTF-8 to GBK (code page 936) by the C
// library, independently of the bytes spelled out in the library and tests.
std::string gbk(const std::string &utf8) {
    iconv_t to_gbk = iconv_open("GBK", "UTF-8");
    EXPECT_NE(to_gbk, reinterpret_cast<iconv_t>(-1)) << "no GBK converter";
    if (to_gbk == reinterpret_cast<iconv_t>(-1)) return "";
    std::string in = utf8, out(4 * utf8.size(), '\0');
    char *from = &in[0], *to = &out[0];
    std::size_t from_left = in.size(), to_left = out.size();
    EXPECT_NE(iconv(to_gbk, &from, &from_left, &to, &to_left), static_cast<std::size_t>(-1));
    iconv_close(to_gbk);
    out.resize(out.size() - to_left);
    return out;
}

// A warned edge is warned about by both passes, once each, with exactly the
// bytes of the line (a blank, the message in GBK, the end of the line) and
// nothing else.
TEST(two_triangle, warning_lines_are_exact_and_repeat_in_both_passes) {
    const std::string superfluous = gbk(u8" 存在多余金属面\n");
    const std::string redundant = gbk(u8" 存在冗余交界面\n");
    ASSERT_EQ(superfluous.size(), 16u);
    EXPECT_EQ(superfluous_metal_line, superfluous);
    EXPECT_EQ(redundant_interface_line, redundant);
    edge_setup metal(layout{}, 1, 0, false, 0, 1);
    const std::string both = captured_stdout([&] {
        metal.count();
        metal.fill();
    });
    EXPECT_EQ(both, superfluous + superfluous);
    edge_setup quiet(layout{}, 1, 3, true, 1, 1);
    EXPECT_EQ(captured_stdout([&] { quiet.count(); }), redundant);
}

// The child process of the next test: its standard output is a pipe from the
// start, as a caller's redirected output is, so the C library buffers it
// fully. It writes straight to the file descriptor around a call of each
// routine on a warned edge, and leaves through exit, which flushes whatever
// stdio still holds.
const char warning_order_child_variable[] = "KESTROM_TEST_WARNING_ORDER_CHILD";

void write_raw(const char *text) {
    const std::size_t length = std::strlen(text);
    if (::write(STDOUT_FILENO, text, length) != static_cast<ssize_t>(length)) std::_Exit(3);
}

int run_warning_order_child() {
    if (std::getenv(warning_order_child_variable) == nullptr) return 0;
    // A plain metal face beside an interface with one side active: the
    // superfluous-metal warning, and one row in region 1.
    mesh_triangle tris[2] = {{0, 1, 2, FACE_METAL, 1, 0}, {0, 1, 2, FACE_INTERFACE, 1, 1}};
    int32_t cells[7] = {2, 1, 2, 1, 3, 2, 4};
    basis_row rows[1];
    region_basis regions[3] = {};
    region_set set = {nullptr, kestrom::describe(regions, 0, 3), 0};
    surface_mesh mesh;
    mesh.triangles = kestrom::describe(tris, 1, 2);
    mesh.edges = kestrom::describe(cells, 1, 1, 0, 7, kestrom::order::row_major);
    int32_t edge = 1, source = 1, seen[3] = {}, seq[3] = {};
    write_raw("before\n");
    KESTROM_2_0(&edge, &mesh, &set);
    write_raw("between\n");
    regions[1].count_1 = 0;
    regions[1].list_1 =
        kestrom::describe(&rows[0].edge, 1, 1, 0, BASIS_ROW_COLUMNS, kestrom::order::row_major);
    KESTROM_2(&edge, &mesh, &set, &source, seen, seq);
    write_raw("after\n");
    std::exit(0);
}
[[maybe_unused]] const int warning_order_child = run_warning_order_child();

// The warning line is flushed as it is written: in a redirected output it
// stands before anything the caller writes after the call, by whatever path.
TEST(two_triangle, warning_line_reaches_redirected_output_before_later_writes) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::dup2(pipe_ends[1], STDOUT_FILENO);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        ::setenv(warning_order_child_variable, "1", 1);
        ::execl("/proc/self/exe", "kestrom_tests", static_cast<char *>(nullptr));
        std::_Exit(127);
    }
    ::close(pipe_ends[1]);
    std::string out;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(out, "before\n" + superfluous_metal_line + "between\n" + superfluous_metal_line + "after\n");
}

}  // namespace
}  // namespace kestrom_test
