#include "input_checks.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kestrom::python {

namespace {

[[noreturn]] void fail_at(const char *argument, int64_t row, int64_t column, const std::string &what) {
    throw py::value_error(std::string(argument) + ": row " + std::to_string(row) + ", column " +
                          std::to_string(column) + ": " + what);
}

// A fault in the edge table, with a word on the likely cause when the table
// has more columns than rows, and more than the 15 of junctions of six
// triangles: an edge table made one column per edge.
[[noreturn]] void fail_in_edges(const mesh_view &mesh, int64_t row, int64_t column, const std::string &what) {
    std::string hint;
    if (mesh.column_count > mesh.edge_count && mesh.column_count > 15 && mesh.edge_count > 0)
        hint = "; edges has " + std::to_string(mesh.edge_count) + " rows of " +
               std::to_string(mesh.column_count) +
               " columns, and it holds one row per edge: is it transposed?";
    fail_at("edges", row, column, what + hint);
}

// The region fields of a triangle record, as columns of the triangles array.
constexpr int region_a_column = 1, region_b_column = 2;

int32_t region_field(const mesh_triangle &t, int column) {
    return column == region_a_column ? t.region_a : t.region_b;
}

// Whether every triangle's regions are in the set: the usual case, found by
// one sequential scan, after which no edge needs its triangles' regions
// looked at.
bool regions_in(const mesh_triangle &tri, const region_lists &set) {
    return set.contains(tri.region_a) && set.contains(tri.region_b);
}

}  // namespace

std::vector<int32_t> regions_of(const mesh_view &mesh) {
    std::vector<uint8_t> named(1, 1);
    for (int64_t t = 1; t <= mesh.triangle_count; ++t) {
        const mesh_triangle &tri = mesh.triangle(t);
        for (int column : {region_a_column, region_b_column}) {
            const int32_t r = region_field(tri, column);
            if (r < 0)
                fail_at("triangles", t - 1, column,
                        "region " + std::to_string(r) + " is negative (region numbers start at 0)");
            if (r > max_region_number)
                fail_at("triangles", t - 1, column,
                        "region " + std::to_string(r) + " is above " + std::to_string(max_region_number));
            if (static_cast<std::size_t>(r) >= named.size()) named.resize(r + 1, 0);
            named[static_cast<std::size_t>(r)] = 1;
        }
    }
    std::vector<int32_t> regions;
    for (std::size_t r = 0; r < named.size(); ++r)
        if (named[r]) regions.push_back(static_cast<int32_t>(r));
    return regions;
}

namespace {

[[noreturn]] void fail_order_element(int64_t i, int64_t e, int64_t edge_count) {
    throw py::value_error("edge_order: element " + std::to_string(i) + ": edge " + std::to_string(e) +
                          " is outside 1.." + std::to_string(edge_count));
}

[[noreturn]] void fail_tri_count(const mesh_view &caller, int64_t e, int64_t n) {
    const std::string edge = " (edge " + std::to_string(e) + ")";
    if (n < 1)
        fail_in_edges(caller, e - 1, EDGE_TRI_COUNT,
                      "triangle count " + std::to_string(n) + " is below 1" + edge);
    fail_in_edges(caller, e - 1, EDGE_TRI_COUNT,
                  std::to_string(n) + " triangles need columns 0.." + std::to_string(2 * n + 2) +
                      ", edges has " + std::to_string(caller.column_count) + edge);
}

// Triangle t, copied from column of edge e's row, is outside 1..T or has a
// region outside the set.
[[noreturn]] void fail_triangle(const mesh_view &caller, const mesh_view &triangles, int64_t e,
                                int64_t column, int64_t t, const region_lists &set) {
    if (t < 1 || t > triangles.triangle_count)
        fail_in_edges(caller, e - 1, column,
                      "triangle " + std::to_string(t) + " is outside 1.." +
                          std::to_string(triangles.triangle_count) + " (edge " + std::to_string(e) + ")");
    for (int field : {region_a_column, region_b_column}) {
        const int32_t r = region_field(triangles.triangle(t), field);
        if (set.contains(r)) continue;
        fail_at("triangles", t - 1, field,
                "region " + std::to_string(r) +
                    (r < 0 ? " is negative (region numbers start at 0)" : " is not in the region set") +
                    " (triangle " + std::to_string(t) + ", named by edges row " + std::to_string(e - 1) +
                    ", column " + std::to_string(column) + ")");
    }
    throw std::logic_error("fail_triangle: nothing wrong with this triangle");
}

// An edge taken twice would give its rows twice. Element i repeats an
// earlier one, which is looked for in the caller's order only for the
// message (bounded by i, whatever the order holds now).
[[noreturn]] void fail_repeated_edge(const edge_order &order, int64_t i, int64_t e) {
    int64_t first = 0;
    while (first < i && order.data[first] != e) ++first;
    throw py::value_error("edge_order: element " + std::to_string(i) + ": edge " + std::to_string(e) +
                          " is also element " + std::to_string(first) + "; each edge is taken once");
}

}  // namespace

private_mesh::private_mesh(const mesh_view &caller)
    : triangle_copy_(static_cast<std::size_t>(caller.triangle_count) * sizeof(mesh_triangle)),
      triangles_(reinterpret_cast<const mesh_triangle *>(triangle_copy_.cells()), caller.triangle_count) {
    // The regions are noted as the records are copied, so that neither the
    // set made from them nor the look whether a set holds them all reads the
    // records again.
    mesh_triangle *copy = reinterpret_cast<mesh_triangle *>(triangle_copy_.cells());
    const char *from = static_cast<const char *>(caller.mesh.triangles.base);
    const int64_t step = caller.mesh.triangles.dim[0].stride;
    named_.assign(1, 0);
    for (int64_t t = 0; t < caller.triangle_count; ++t, from += step) {
        std::memcpy(copy + t, from, sizeof(mesh_triangle));
        const uint32_t a = static_cast<uint32_t>(copy[t].region_a),
                       b = static_cast<uint32_t>(copy[t].region_b);
        const uint32_t high = std::max(a, b);
        if (high > static_cast<uint32_t>(max_region_number)) {  // negative ones too
            odd_region_ = true;
            continue;
        }
        if (high >= named_.size()) named_.resize(std::size_t{high} + 1, 0);
        named_[a] = named_[b] = 1;
    }
}

std::vector<int32_t> private_mesh::regions() const {
    if (odd_region_) return regions_of(triangles_);  // throws, naming the triangle
    std::vector<int32_t> regions{0};                 // always in the default set
    for (std::size_t r = 1; r < named_.size(); ++r)
        if (named_[r]) regions.push_back(static_cast<int32_t>(r));
    return regions;
}

bool private_mesh::holds_every_region(const region_lists &set) const {
    if (odd_region_) return false;
    for (std::size_t r = 0; r < named_.size(); ++r)
        if (named_[r] && !set.contains(static_cast<int64_t>(r))) return false;
    return true;
}

void private_mesh::take_edges(const mesh_view &caller, const edge_order &order, const region_lists &set,
                              bool regions_known,
                              const std::function<void(const core::packed_edges &)> &on_rows) {
    // One pass over the edge rows with plain pointer steps: each value is
    // read once from the caller's arrays, written to the copy, and checked
    // as it stands in the copy. The messages are worked out, slowly, only
    // for the edge that fails.
    regions_known = regions_known || holds_every_region(set);
    const char *const base = static_cast<const char *>(caller.mesh.edges.base);
    const int64_t row_step = caller.mesh.edges.dim[0].stride, column_step = caller.mesh.edges.dim[1].stride;
    const uint64_t edge_count = static_cast<uint64_t>(caller.edge_count);
    const uint64_t triangle_count = static_cast<uint64_t>(triangles_.triangle_count);
    const int64_t max_n = (caller.column_count - 3) / 2;  // columns 0..2n+2 exist
    // A packed row is the edge number and at most every column of the row.
    row_copy_ = scratch_memory(static_cast<std::size_t>(order.count) *
                               static_cast<std::size_t>(1 + caller.column_count) * sizeof(int32_t));
    int32_t *out = row_copy_.cells();
    row_count_ = 0;
    std::vector<uint8_t> taken(order.data ? static_cast<std::size_t>(caller.edge_count) + 1 : 0, 0);
    int64_t repeated = -1, repeated_edge = 0;
    int64_t row_count = 0;
    // The rows copied since on_rows was last called.
    const int32_t *run = out;
    int64_t run_rows = 0;
    constexpr int64_t rows_per_run = 4096;
    const auto hand_on = [&] {
        if (on_rows && run_rows > 0) on_rows({triangles_.mesh.triangles, run, run_rows});
        run = out;
        run_rows = 0;
    };
    // Copies and checks the row of edge e, taken at element i of the order.
    const auto take = [&](int64_t i, int32_t e) {
        if (static_cast<uint64_t>(int64_t{e} - 1) >= edge_count) fail_order_element(i, e, caller.edge_count);
        const char *row = base + (int64_t{e} - 1) * row_step;
        const int32_t n = *reinterpret_cast<const int32_t *>(row);
        if (n == 1) return;  // no basis function: the passes skip it
        if (n < 1 || n > max_n) fail_tri_count(caller, e, n);
        out[0] = e;
        int32_t *const cells = out + 1;
        cells[0] = n;
        if (n == 2) {
            // Most edges: the whole check in a few straight steps, the
            // general loop below only to name what failed.
            const auto cell = [&](int64_t c) {
                return *reinterpret_cast<const int32_t *>(row + c * column_step);
            };
            cells[1] = cell(1), cells[2] = cell(2), cells[3] = cell(3);
            cells[4] = cell(4), cells[5] = cell(5), cells[6] = cell(6);
            const int32_t t1 = cells[EDGE_FIRST_TRIANGLE], t2 = cells[EDGE_FIRST_TRIANGLE + 2];
            if (static_cast<uint64_t>(int64_t{t1} - 1) < triangle_count &&
                static_cast<uint64_t>(int64_t{t2} - 1) < triangle_count && t1 != t2 &&
                (regions_known ||
                 (regions_in(triangles_.triangle(t1), set) && regions_in(triangles_.triangle(t2), set)))) {
                out += 1 + EDGE_FIRST_TRIANGLE + 4;
                ++row_count;
                if (++run_rows == rows_per_run) hand_on();
                return;
            }
        }
        const int64_t columns = EDGE_FIRST_TRIANGLE + 2 * int64_t{n};
        for (int64_t c = 1; c < columns; ++c)
            cells[c] = *reinterpret_cast<const int32_t *>(row + c * column_step);
        for (int64_t k = 0; k < n; ++k) {
            const int64_t column = EDGE_FIRST_TRIANGLE + 2 * k;
            const int32_t t = cells[column];
            if (static_cast<uint64_t>(int64_t{t} - 1) >= triangle_count ||
                (!regions_known && !regions_in(triangles_.triangle(t), set)))
                fail_triangle(caller, triangles_, e, column, t, set);
            // A triangle named twice would pair with itself: a basis
            // function whose plus and minus triangles are one.
            for (int64_t j = 0; j < k; ++j)
                if (cells[EDGE_FIRST_TRIANGLE + 2 * j] == t)
                    fail_in_edges(caller, e - 1, column,
                                  "triangle " + std::to_string(t) + " is also in column " +
                                      std::to_string(EDGE_FIRST_TRIANGLE + 2 * j) + " (edge " +
                                      std::to_string(e) + "); the triangles at an edge are distinct");
        }
        out += 1 + columns;
        ++row_count;
        if (++run_rows == rows_per_run) hand_on();
    };
    if (order.data) {
        for (int64_t i = 0; i < order.count; ++i) {
            const int32_t e = order.data[i];
            if (static_cast<uint64_t>(int64_t{e} - 1) < edge_count) {
                uint8_t &seen = taken[static_cast<std::size_t>(e)];
                if (seen && repeated < 0) repeated = i, repeated_edge = e;
                seen = 1;
            }
            take(i, e);
        }
    } else {
        for (int64_t i = 0; i < order.count; ++i) take(i, static_cast<int32_t>(i + 1));
    }
    hand_on();
    row_count_ = row_count;
    if (repeated >= 0) fail_repeated_edge(order, repeated, repeated_edge);
}

core::packed_edges private_mesh::edges() const {
    return {triangles_.mesh.triangles, row_copy_.cells(), row_count_};
}

}  // namespace kestrom::python
