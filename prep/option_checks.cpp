// The rules for the options' values. Gmsh-free, so that the Python module,
// which checks its arguments before it starts the program, uses them too.
#include "option_checks.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace kestrom::prep {

bool mesh_size_fits(double size) { return std::isfinite(size) && size > 0; }

bool inactive_region_fits(int64_t region) { return region >= 0 && region <= INT32_MAX; }

bool threads_fit(int64_t threads) { return threads >= 0 && threads <= max_threads; }

bool merge_tolerance_fits(double tolerance) { return std::isfinite(tolerance) && tolerance >= 0; }

bool timeout_fits(double seconds) { return std::isfinite(seconds) && seconds > 0; }

bool max_triangles_fit(int64_t triangles) { return triangles > 0; }

namespace {

// A number as the words write it: "-0.5", "nan", "inf".
std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

std::optional<option_fault> check_options(const options &opts) {
    for (int32_t r : opts.inactive_regions)
        if (!inactive_region_fits(r))
            return option_fault{option::inactive_regions, inactive_region_words, std::to_string(r)};
    // 0 is none given for these three: Gmsh's own size, no time limit, the
    // default triangle limit.
    if (opts.mesh_size != 0 && !mesh_size_fits(opts.mesh_size))
        return option_fault{option::mesh_size, mesh_size_words, number_text(opts.mesh_size)};
    if (!threads_fit(opts.threads))
        return option_fault{option::threads, threads_words, std::to_string(opts.threads)};
    if (!merge_tolerance_fits(opts.merge_tolerance))
        return option_fault{option::merge_tolerance, merge_tolerance_words, number_text(opts.merge_tolerance)};
    if (opts.timeout_seconds != 0 && !timeout_fits(opts.timeout_seconds))
        return option_fault{option::timeout_seconds, timeout_words, number_text(opts.timeout_seconds)};
    if (opts.max_triangles != 0 && !max_triangles_fit(opts.max_triangles))
        return option_fault{option::max_triangles, max_triangles_words, std::to_string(opts.max_triangles)};
    return std::nullopt;
}

message fault_words(const option_fault &fault) {
    return message::named(fault.key) + ": " + fault.must_be + ", not " + fault.value;
}

void refuse_unfit_options(const options &opts) {
    if (const std::optional<option_fault> fault = check_options(opts)) throw model_error(fault_words(*fault));
}

}  // namespace kestrom::prep
