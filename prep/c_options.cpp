#include "c_options.hpp"

#include <cmath>
#include <sstream>

namespace kestrom::prep {

std::string read_c_options(const kestrom_prep_options *in, options &out) {
    if (!in) return "";
    if (in->metal_name_count < 0)
        return "metal_name_count is " + std::to_string(in->metal_name_count) + ", below 0";
    if (in->metal_name_count > 0 && !in->metal_names)
        return "metal_names is a null pointer, with metal_name_count " +
               std::to_string(in->metal_name_count);
    for (int64_t i = 0; i < in->metal_name_count; ++i) {
        if (!in->metal_names[i]) return "metal_names[" + std::to_string(i) + "] is a null pointer";
        out.metal_names.emplace_back(in->metal_names[i]);
    }
    if (in->inactive_region_count < 0)
        return "inactive_region_count is " + std::to_string(in->inactive_region_count) + ", below 0";
    if (in->inactive_region_count > 0 && !in->inactive_regions)
        return "inactive_regions is a null pointer, with inactive_region_count " +
               std::to_string(in->inactive_region_count);
    for (int64_t i = 0; i < in->inactive_region_count; ++i) {
        const int32_t r = in->inactive_regions[i];
        if (r < 0) return "inactive region " + std::to_string(r) + " is below 0: regions are numbered from 0";
        out.inactive_regions.push_back(r);
    }
    if (!std::isfinite(in->mesh_size) || in->mesh_size < 0) {
        std::ostringstream words;
        words << "mesh_size is " << in->mesh_size << ", not a length above 0 (or 0 for Gmsh's own)";
        return words.str();
    }
    out.mesh_size = in->mesh_size;
    if (in->order != KESTROM_PREP_ORDER_TABLE && in->order != KESTROM_PREP_ORDER_HILBERT)
        return "order is " + std::to_string(in->order) +
               ", neither KESTROM_PREP_ORDER_TABLE (0) nor KESTROM_PREP_ORDER_HILBERT (1)";
    return "";
}

}  // namespace kestrom::prep
