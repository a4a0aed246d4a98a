// Checks of what the passes would read, made before any pass, so that no
// input can make a routine read or write outside the caller's arrays. Each
// failure is a ValueError that names the argument, the row and the column.
//
// The passes run with the GIL released, while other threads may write into
// the very arrays that were checked. So what the passes read is first
// copied into memory of our own, the checks look at the copy, and the
// passes read only the copy: what was checked is what the passes see.
#pragma once

#include "mesh_view.hpp"
#include "passes/passes.hpp"
#include "region_lists.hpp"
#include "scratch_memory.hpp"

#include <functional>
#include <vector>

namespace kestrom::python {

// Region 0 and every region that a triangle names, ascending. Throws
// ValueError for a negative region.
std::vector<int32_t> regions_of(const mesh_view &mesh);

// A private copy of what the passes read of a mesh: every triangle record,
// and the rows of the edges that a pass takes, packed.
class private_mesh {
public:
    // Copies the triangle records of the caller's mesh.
    explicit private_mesh(const mesh_view &caller);

    // The copied triangles, for the checks that look at their regions.
    const mesh_view &triangles() const { return triangles_; }
    // regions_of the copied triangles.
    std::vector<int32_t> regions() const;

    // Copies the rows of the edges that the order takes, as packed rows in
    // its order, and checks the copy: edge numbers in 1..E, each taken
    // once, tri_count of at least 1, enough columns for the edge's
    // triangles, triangle numbers in 1..T and distinct within a row, and on
    // those triangles region numbers that are 0 or more and in the set.
    // regions_known says that the set holds every region of every copied
    // triangle (as a set made from them does), which spares the look at
    // them. Edges with tri_count 1 carry no basis function and are left out.
    // With on_rows, each run of a few thousand rows is handed to it as soon
    // as it is copied and checked, in order, so that a pass can read the
    // rows while they are still in cache; a failing check stops the copy
    // after the runs before the failing row have been handed on.
    void take_edges(const mesh_view &caller, const edge_order &order, const region_lists &set,
                    bool regions_known = false,
                    const std::function<void(const core::packed_edges &)> &on_rows = {});

    // The packed rows, for the passes; none before take_edges.
    core::packed_edges edges() const;

private:
    scratch_memory triangle_copy_;
    mesh_view triangles_;
    // Whether a copied triangle names a region outside 0..max_region_number,
    // and by region number, whether one names it.
    bool odd_region_ = false;
    std::vector<uint8_t> named_;
    // Whether the set holds every region of every copied triangle.
    bool holds_every_region(const region_lists &set) const;
    scratch_memory row_copy_;
    int64_t row_count_ = 0;
};

}  // namespace kestrom::python
