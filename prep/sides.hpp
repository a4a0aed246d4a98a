// The six fields of every triangle record, worked out from the model alone:
// the regions on its two sides, its face kind and its side flags.
#pragma once

#include "mesh_index.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestrom::prep {

// What the sides of one part of a mesh split among processes need of the
// other parts. The part holds its own triangles and the ghosts around them
// (every triangle that shares an edge with one of its own); a volume's
// boundary, the pieces of it that each part orients, its signed volume and
// the rays of the containment test span the parts, and these calls join
// them. Every part makes the same calls in the same order.
class side_exchange {
public:
    virtual ~side_exchange() = default;
    enum class op { sum, min, max };
    // Per triangle of the part's model: 1 for a ghost, another part's.
    std::vector<char> ghost;
    // Per triangle: its number in the whole mesh, from 1, and the part
    // that holds it.
    std::vector<int64_t> number;
    std::vector<int32_t> owner;
    int part = 0;  // this part's, from 0
    // Runs work, this part's own (no call of this exchange in it); when it
    // throws on any part, every part throws.
    virtual void step(const std::function<void()> &work) = 0;
    // v, element by element, over every part.
    virtual void reduce(double *v, std::size_t n, op how) = 0;
    virtual void reduce(int64_t *v, std::size_t n, op how) = 0;
    // For every ghost triangle g, value[g] set to its owner's value[g].
    virtual void from_owners(std::vector<int32_t> &value) = 0;
    // Every part's v, joined in part order, on every part.
    virtual std::vector<int64_t> all(const std::vector<int64_t> &v) = 0;
};

// Fills out.triangles, out.regions and out.unknown_names from m (nodes
// sorted) and its index. Each volume's boundary is oriented across its
// shared edges and turned outward by its signed volume; the side a surface
// does not bound, and both sides of a sheet, take the region of the
// innermost volume that contains the surface (0 when none does). Throws
// model_error for a volume without a region, a volume boundary that is not
// closed or cannot be oriented, and volumes that overlap on a surface.
// With exchange, m is one part of a split mesh: the records of its own
// triangles are those of the whole mesh (its ghosts' are left to their
// owners), and a failure throws on every part.
void work_out_sides(const model &m, const mesh_index &ix, const options &opts, const progress &report,
                    prepared_mesh &out, side_exchange *exchange = nullptr);

}  // namespace kestrom::prep
