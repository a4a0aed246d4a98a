#include "input_checks.hpp"

#include <stdexcept>
#include <string>

namespace kestrom::python {

namespace {

[[noreturn]] void fail_at(const char *argument, int64_t row, int64_t column,
                          const std::string &what) {
    throw py::value_error(std::string(argument) + ": row " + std::to_string(row) + ", column " +
                          std::to_string(column) + ": " + what);
}

// A fault in the edge table, with a word on the likely cause when the table
// has more columns than rows, and more than the 15 of junctions of six
// triangles: an edge table made one column per edge.
[[noreturn]] void fail_in_edges(const mesh_view &mesh, int64_t row, int64_t column,
                                const std::string &what) {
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
bool all_triangle_regions_in(const mesh_view &mesh, const region_lists &set) {
    for (int64_t t = 1; t <= mesh.triangle_count; ++t) {
        const mesh_triangle &tri = mesh.triangle(t);
        if (!set.contains(tri.region_a) || !set.contains(tri.region_b)) return false;
    }
    return true;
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
                        "region " + std::to_string(r) +
                            " is negative (region numbers start at 0)");
            if (r > max_region_number)
                fail_at("triangles", t - 1, column,
                        "region " + std::to_string(r) + " is above " +
                            std::to_string(max_region_number));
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

[[noreturn]] void fail_edge(const mesh_view &mesh, int64_t e, int64_t column,
                            const region_lists &set, int64_t i, bool from_order) {
    if (from_order)
        throw py::value_error("edge_order: element " + std::to_string(i) + ": edge " +
                              std::to_string(e) + " is outside 1.." +
                              std::to_string(mesh.edge_count));
    const int64_t n = mesh.cell(e, EDGE_TRI_COUNT);
    const std::string edge = " (edge " + std::to_string(e) + ")";
    if (column == EDGE_TRI_COUNT && n < 1)
        fail_in_edges(mesh, e - 1, column, "triangle count " + std::to_string(n) + " is below 1" + edge);
    if (column == EDGE_TRI_COUNT)
        fail_in_edges(mesh, e - 1, column,
                std::to_string(n) + " triangles need columns 0.." + std::to_string(2 * n + 2) +
                    ", edges has " + std::to_string(mesh.column_count) + edge);
    const int64_t t = mesh.cell(e, column);
    if (t < 1 || t > mesh.triangle_count)
        fail_in_edges(mesh, e - 1, column,
                "triangle " + std::to_string(t) + " is outside 1.." +
                    std::to_string(mesh.triangle_count) + edge);
    for (int field : {region_a_column, region_b_column}) {
        const int32_t r = region_field(mesh.triangle(t), field);
        if (set.contains(r)) continue;
        fail_at("triangles", t - 1, field,
                "region " + std::to_string(r) +
                    (r < 0 ? " is negative (region numbers start at 0)"
                           : " is not in the region set") +
                    " (triangle " + std::to_string(t) + ", named by edges row " +
                    std::to_string(e - 1) + ", column " + std::to_string(column) + ")");
    }
    throw std::logic_error("fail_edge: nothing wrong at this edge");
}

// An edge taken twice would give its rows twice.
void refuse_repeated_edges(const mesh_view &mesh, const edge_order &order) {
    std::vector<uint8_t> taken(static_cast<std::size_t>(mesh.edge_count) + 1, 0);
    for (int64_t i = 0; i < order.count; ++i) {
        uint8_t &seen = taken[static_cast<std::size_t>(order.data[i])];
        if (!seen) {
            seen = 1;
            continue;
        }
        int64_t first = 0;
        while (order.data[first] != order.data[i]) ++first;
        throw py::value_error("edge_order: element " + std::to_string(i) + ": edge " +
                              std::to_string(order.data[i]) + " is also element " +
                              std::to_string(first) + "; each edge is taken once");
    }
}

}  // namespace

void check_pass_inputs(const mesh_view &mesh, const edge_order &order, const region_lists &set,
                       bool regions_known) {
    // One pass over the edge rows with plain pointer steps; the messages are
    // worked out again, slowly, only for the edge that fails.
    regions_known = regions_known || all_triangle_regions_in(mesh, set);
    const char *const base = static_cast<const char *>(mesh.mesh.edges.base);
    const int64_t row_step = mesh.mesh.edges.dim[0].stride, column_step = mesh.mesh.edges.dim[1].stride;
    const uint64_t edge_count = static_cast<uint64_t>(mesh.edge_count);
    const uint64_t triangle_count = static_cast<uint64_t>(mesh.triangle_count);
    const int64_t max_n = (mesh.column_count - 3) / 2;  // columns 0..2n+2 exist
    for (int64_t i = 0; i < order.count; ++i) {
        const int64_t e = order.data ? order.data[i] : i + 1;
        if (static_cast<uint64_t>(e - 1) >= edge_count) fail_edge(mesh, e, 0, set, i, true);
        const char *row = base + (e - 1) * row_step;
        const int64_t n = *reinterpret_cast<const int32_t *>(row);
        if (n == 1) continue;  // no basis function: the passes skip it
        if (n < 1 || n > max_n) fail_edge(mesh, e, EDGE_TRI_COUNT, set, i, false);
        const char *cell = row + EDGE_FIRST_TRIANGLE * column_step;
        for (int64_t k = 0; k < n; ++k, cell += 2 * column_step) {
            const int64_t t = *reinterpret_cast<const int32_t *>(cell);
            if (static_cast<uint64_t>(t - 1) >= triangle_count ||
                (!regions_known && (!set.contains(mesh.triangle(t).region_a) ||
                                    !set.contains(mesh.triangle(t).region_b))))
                fail_edge(mesh, e, EDGE_FIRST_TRIANGLE + 2 * k, set, i, false);
            // A triangle named twice would pair with itself: a basis
            // function whose plus and minus triangles are one.
            const char *earlier = row + EDGE_FIRST_TRIANGLE * column_step;
            for (int64_t j = 0; j < k; ++j, earlier += 2 * column_step)
                if (*reinterpret_cast<const int32_t *>(earlier) == t)
                    fail_in_edges(mesh, e - 1, EDGE_FIRST_TRIANGLE + 2 * k,
                            "triangle " + std::to_string(t) + " is also in column " +
                                std::to_string(EDGE_FIRST_TRIANGLE + 2 * j) + " (edge " +
                                std::to_string(e) + "); the triangles at an edge are distinct");
        }
    }
    if (order.data) refuse_repeated_edges(mesh, order);
}

}  // namespace kestrom::python
