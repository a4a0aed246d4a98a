// The per-call ring table of a junction routine: allocated on entry,
// released on every path out.
#pragma once

#include "junction_ring.hpp"

#include <cstdlib>

namespace kestrom::detail {

class ring_storage {
public:
    // A negative tri_count allows no table; the table is then absent, as it
    // is when the allocation fails, and the routine changes nothing.
    explicit ring_storage(int32_t tri_count)
        : cells_(tri_count < 0 ? nullptr
                               : static_cast<int32_t *>(std::malloc(
                                     junction_ring::cell_count(tri_count) * sizeof(int32_t)))) {}
    ~ring_storage() { std::free(cells_); }
    ring_storage(const ring_storage &) = delete;
    ring_storage &operator=(const ring_storage &) = delete;

    int32_t *cells() const { return cells_; }

private:
    int32_t *cells_;
};

}  // namespace kestrom::detail
