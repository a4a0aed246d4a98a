// Caller records for tests: a mesh and a region set laid out with chosen
// lower bounds and strides, every word around and between the library's
// cells filled with a sentinel, so that a test can tell exactly which cells a
// call changed.
#pragma once

#include "kestrom.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kestrom_test {

inline constexpr int32_t sentinel = -0x5A5A5A5B;
inline constexpr unsigned char padding_byte = 0xA5;
inline constexpr int guard = 8;  // sentinel words before and after each block

struct layout {
    std::string name = "compact";
    int64_t triangle_lower = 1;
    int triangle_lead = 0;   // caller words in front of the six fields
    int triangle_trail = 0;  // caller words after them
    int64_t edge_lower = 1;
    kestrom::order edge_order = kestrom::order::column_major;
    int edge_pad = 0;  // extra length of the fastest dimension
    int64_t region_lower = 0;
    int region_pad_bytes = 0;  // extra bytes after each region record
    int64_t list_row_lower = 1;
    kestrom::order list_order = kestrom::order::row_major;
    int list_pad = 0;
};

inline void PrintTo(const layout &l, std::ostream *os) { *os << l.name; }

// The layouts that every behaviour test runs under.
std::vector<layout> all_layouts();

using row_values = std::array<int32_t, BASIS_ROW_COLUMNS>;
// (region, list) -> count, for the regions from 0 that the region set holds.
using count_map = std::map<std::pair<int32_t, int>, int32_t>;

class caller_records {
public:
    // Triangles numbered from the layout's lower bound, `triangle_count` of
    // them; `edge_count` edge rows with columns 0..max_columns-1; regions
    // first_region..last_region (first_region >= the layout's region_lower is
    // not required: the array starts at layout.region_lower); each list with
    // room for `list_rows` rows from row 1.
    caller_records(const layout &l, int triangle_count, int edge_count, int max_columns, int32_t last_region,
                   int list_rows);

    const layout &shape() const { return layout_; }
    mesh_triangle &tri(int64_t t);
    int32_t &edge(int64_t e, int64_t column);
    void set_edge(int64_t e, std::initializer_list<int32_t> cells);  // from column 0
    region_basis &region(int64_t r);
    int32_t &cell(int64_t r, int list, int64_t row, int64_t column);
    row_values row(int64_t r, int list, int64_t row);
    int32_t count(int64_t r, int list) { return list == 1 ? region(r).count_1 : region(r).count_2; }
    count_map all_counts();

    // Gives each list of each region room for exactly `rows[r][list-1]` rows
    // (plus sentinel guards), as a caller does after the counting pass.
    void size_lists_to_counts();

    surface_mesh mesh{};
    region_set &set() { return *set_; }
    std::vector<int32_t> seen, seq;  // region_seen, region_seq; a guard follows

    int64_t first_region() const { return layout_.region_lower; }
    int32_t last_region() const { return last_region_; }

    // Every word of the records, for comparing before and after a call.
    struct image {
        std::vector<int32_t> triangles, edges;
        std::vector<unsigned char> regions, set;
        std::vector<std::vector<int32_t>> lists;
        std::vector<int32_t> seen, seq;
    };
    image snapshot() const;

    // Passes when the only differences from `before` are: the counts, rows
    // count_before+1..count_after of every list, basis_total, and the
    // elements of region_seen and region_seq in `allow_seen`.
    testing::AssertionResult changed_only_new_rows(const image &before, bool allow_bookkeeping = true);

private:
    std::size_t triangle_word(int64_t t) const;
    std::size_t edge_word(int64_t e, int64_t c) const;
    std::size_t list_word(int64_t r, int list, int64_t row, int64_t c) const;
    void describe_list(int64_t r, int list);
    std::size_t region_index(int64_t r) const { return static_cast<std::size_t>(r - layout_.region_lower); }

    layout layout_;
    int triangle_count_, edge_count_, max_columns_;
    int32_t last_region_;
    std::vector<int32_t> triangle_words_, edge_words_;
    std::vector<uint64_t> region_storage_, set_storage_;  // 8-byte aligned bytes
    std::vector<std::vector<int32_t>> list_words_;        // [2 * region + list - 1]
    std::vector<int> list_capacity_;
    region_set *set_;
};

// Runs the whole protocol over `edges`: counting from zero counts, every list
// sized to its count, counts and region_seen set back to 0, basis_total set
// to first_number, filling. Passes when every list is filled exactly: the
// filling pass raised the counts the counting pass raised, nothing outside
// the new rows changed, every row carries what the library writes, a list_2
// row names a list_1 row of the same edge and triangles numbered one lower,
// and the numbers first_number+1..first_number+m each stand on a row.
testing::AssertionResult run_protocol_and_check(caller_records &c, const std::vector<int32_t> &edges,
                                                int32_t first_number, int32_t source_id);

// The shape of a generated mesh: triangle and edge counts, columns of the
// edge table, regions 0..last_region.
struct generated_mesh {
    int triangles, edges, columns;
    int32_t last_region;
};

// Fills `c` with `edges` edges of 2..max_n triangles drawn from the mesh's
// triangles, with random face kinds (valid and not), regions and flags.
void generate(caller_records &c, const generated_mesh &g, int max_n, std::mt19937 &rng);

// Runs the counting routine that fits tri_count (2: KESTROM_2_0, else
// KESTROM_3_0) and the filling routine likewise.
void count_edge(caller_records &c, int32_t edge);
void fill_edge(caller_records &c, int32_t edge, int32_t source_id);

// Standard output written while `f` runs.
template <class F>
std::string captured_stdout(F &&f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

extern const std::string superfluous_metal_line;    // " 存在多余金属面\n" in GBK
extern const std::string redundant_interface_line;  // " 存在冗余交界面\n" in GBK

}  // namespace kestrom_test
