// The rules for the options' values. Gmsh-free, so that the Python module,
// which checks its arguments before it starts the program, uses them too.
#include "option_checks.hpp"

#include <cmath>
#include <cstdio>

namespace kestrom::prep {

bool mesh_size_fits(double size) { return std::isfinite(size) && size > 0; }

bool inactive_region_fits(int64_t region) { return region >= 0 && region <= INT32_MAX; }

std::optional<option_fault> check_options(const options &opts) {
    for (int32_t r : opts.inactive_regions)
        if (!inactive_region_fits(r))
            return option_fault{option::inactive_regions, inactive_region_words, std::to_string(r)};
    if (opts.mesh_size != 0 && !mesh_size_fits(opts.mesh_size)) {
        char value[32];
        std::snprintf(value, sizeof value, "%g", opts.mesh_size);
        return option_fault{option::mesh_size, mesh_size_words, value};
    }
    return std::nullopt;
}

message fault_words(const option_fault &fault) {
    return message::named(fault.key) + ": " + fault.must_be + ", not " + fault.value;
}

void refuse_unfit_options(const options &opts) {
    if (const std::optional<option_fault> fault = check_options(opts)) throw model_error(fault_words(*fault));
}

}  // namespace kestrom::prep
