// Fresh memory mapped ahead of its first writes. A page's first touch, when
// the kernel finds and clears it, costs more than the writes into it, and
// the kernel maps pages on several threads at once: arrays that one thread
// fills are mapped first on several.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace kestrom::prep {

// A range of bytes, as map_pages takes it.
using byte_range = std::pair<const void *, std::size_t>;

// Maps the pages that lie wholly inside the ranges, in slices on several
// threads (madvise MADV_POPULATE_WRITE; nothing on a kernel without it).
// What the memory holds does not change.
void map_pages(const std::vector<byte_range> &ranges);

// The room reserved in v, all of its capacity.
template <class T>
byte_range room_of(const std::vector<T> &v) {
    return {v.data(), v.capacity() * sizeof(T)};
}

}  // namespace kestrom::prep
