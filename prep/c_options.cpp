#include "c_options.hpp"

#include "option_checks.hpp"


namespace kestrom::prep {

std::string read_c_options(const kestrom_prep_options *in, options &out) {
    if (!in) return "";
    if (in->metal_name_count < 0)
        return "metal_name_count is " + std::to_string(in->metal_name_count) + ", below 0";
    if (in->metal_name_count > 0 && !in->metal_names)
        return "metal_names is a null pointer, with metal_name_count " + std::to_string(in->metal_name_count);
    for (int64_t i = 0; i < in->metal_name_count; ++i) {
        if (!in->metal_names[i]) return "metal_names[" + std::to_string(i) + "] is a null pointer";
        out.metal_names.emplace_back(in->metal_names[i]);
    }
    if (in->inactive_region_count < 0)
        return "inactive_region_count is " + std::to_string(in->inactive_region_count) + ", below 0";
    if (in->inactive_region_count > 0 && !in->inactive_regions)
        return "inactive_regions is a null pointer, with inactive_region_count " +
               std::to_string(in->inactive_region_count);
    out.inactive_regions.assign(in->inactive_regions, in->inactive_regions + in->inactive_region_count);
    out.mesh_size = in->mesh_size;
    out.timeout_seconds = in->timeout_seconds;
    out.max_triangles = in->max_triangles;
    out.threads = in->threads;
    if (in->merge_tolerance != 0) out.merge_tolerance = in->merge_tolerance;
    // The values by the preparation's rules, named by the fields here, with
    // what 0 means where it means none given.
    if (const std::optional<option_fault> fault = check_options(out)) {
        const char *zero = fault->key == option::mesh_size         ? " (or 0 for Gmsh's own)"
                           : fault->key == option::timeout_seconds ? " (or 0 for no limit)"
                           : fault->key == option::max_triangles   ? " (or 0 for the default)"
                           : fault->key == option::merge_tolerance ? " (or 0 for the default, 1e-8)"
                                                                   : "";
        return std::string(fault_words(*fault)) + zero;
    }
    if (in->order != KESTROM_PREP_ORDER_TABLE && in->order != KESTROM_PREP_ORDER_HILBERT)
        return "order is " + std::to_string(in->order) +
               ", neither KESTROM_PREP_ORDER_TABLE (0) nor KESTROM_PREP_ORDER_HILBERT (1)";
    out.trust_geo = in->trust_geo != 0;
    return "";
}

}  // namespace kestrom::prep
