// Reports of the checked build: one line on standard error, then abort, so a
// caller whose setup is wrong learns where before a list is corrupted.
#ifdef KESTROM_CHECKED

#  include "bounded_array.hpp"

#  include <cinttypes>
#  include <cstdio>
#  include <cstdlib>

namespace kestrom::detail {

void report_bad_index(const call_site &site, const char *array, int64_t index, const bounded_array_dim &dim) {
    std::fprintf(stderr,
                 "kestrom: %s, edge %" PRId32 ": index %" PRId64 " of %s is outside %" PRId64 "..%" PRId64
                 "\n",
                 site.routine, site.edge, index, array, dim.lower_bound, dim.lower_bound + dim.extent - 1);
    std::fflush(stderr);
    std::abort();
}

void report_bad_region(const call_site &site, const char *array, int64_t region) {
    std::fprintf(stderr,
                 "kestrom: %s, edge %" PRId32 ": region %" PRId64 " is below 0 and has no element in %s\n",
                 site.routine, site.edge, region, array);
    std::fflush(stderr);
    std::abort();
}

// A junction routine without its ring table returns having written nothing,
// so the lists would end under-filled and the caller could not tell.
void report_failed_ring_table(const call_site &site, int64_t tri_count) {
    std::fprintf(stderr,
                 "kestrom: %s, edge %" PRId32 ": no memory for the ring table of %" PRId64
                 " triangles; the edge's rows would be missing from the lists\n",
                 site.routine, site.edge, tri_count);
    std::fflush(stderr);
    std::abort();
}

}  // namespace kestrom::detail

#endif
