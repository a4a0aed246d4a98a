// The six fields of every triangle record, worked out from the model alone:
// the regions on its two sides, its face kind and its side flags.
#pragma once

#include "mesh_index.hpp"

namespace kestrom::prep {

// Fills out.triangles, out.regions and out.unknown_names from m (nodes
// sorted) and its index. Each volume's boundary is oriented across its
// shared edges and turned outward by its signed volume; the side a surface
// does not bound, and both sides of a sheet, take the region of the
// innermost volume that contains the surface (0 when none does). Throws
// model_error for a volume without a region, a volume boundary that is not
// closed or cannot be oriented, and volumes that overlap on a surface.
void work_out_sides(const model &m, const mesh_index &ix, const options &opts, const progress &report,
                    prepared_mesh &out);

}  // namespace kestrom::prep
