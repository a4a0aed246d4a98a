// The per-call ring table of a junction routine: allocated on entry,
// released on every path out.
#pragma once

#include "build_junction_ring.hpp"
#include "classify_junction.hpp"

#include <cstdlib>

namespace kestrom::detail {

class ring_storage {
public:
    // A negative tri_count allows no table; the table is then absent, as it
    // is when the allocation fails, and the routine changes nothing.
    explicit ring_storage(int32_t tri_count)
        : cells_(tri_count < 0 ? nullptr
                               : static_cast<int32_t *>(
                                     std::malloc(junction_ring::cell_count(tri_count) * sizeof(int32_t)))) {}
    ~ring_storage() { std::free(cells_); }
    ring_storage(const ring_storage &) = delete;
    ring_storage &operator=(const ring_storage &) = delete;

    int32_t *cells() const { return cells_; }

private:
    int32_t *cells_;
};

// The start both junction routines share: allocate the ring table for the
// edge's tri_count, assemble and classify the ring. When no table can be had
// the class is none and the routine changes nothing, which leaves the lists
// short of the edge's rows; the checked build stops there with a message
// instead.
template <class Count, ring_use Use = ring_use::filling>
class assembled_junction {
public:
    assembled_junction(const call_site &site, int32_t edge, Count tri_count, const surface_mesh &mesh)
        : storage_(tri_count), ring{storage_.cells(), tri_count} {
        if (ring.cells == nullptr) {
#ifdef KESTROM_CHECKED
            if (ring.n >= 0) report_failed_ring_table(site, ring.n);
#endif
            return;
        }
        const bool has_start = build_junction_ring<Use>(site, edge, tri_count, mesh, ring);
        cls = classify_assembled_junction(ring, tri_count, has_start);
    }

private:
    ring_storage storage_;

public:
    junction_ring ring;
    junction_class cls = junction_class::none;
};

}  // namespace kestrom::detail
