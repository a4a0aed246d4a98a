#include "fresh_pages.hpp"

#include "passes/slices.hpp"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrom::prep {

void map_pages(const std::vector<byte_range> &ranges) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::vector<std::pair<uintptr_t, uintptr_t>> spans;
    int64_t bytes = 0;
    for (const auto &[data, size] : ranges) {
        const auto begin = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
        const auto end = (reinterpret_cast<uintptr_t>(data) + size) / page * page;
        if (end <= begin) continue;
        spans.push_back({begin, end});
        bytes += static_cast<int64_t>(end - begin);
    }
    // One slice below 4 MB, where threads cost more than they share.
    const int64_t slices = core::slice_count(bytes / 64);
    core::run_slices(slices, [&](int64_t slice) {
        for (const auto &[begin, end] : spans) {
            const uintptr_t pages = (end - begin) / page;
            const uintptr_t from = begin + pages * static_cast<uintptr_t>(slice) / slices * page;
            const uintptr_t to = begin + pages * static_cast<uintptr_t>(slice + 1) / slices * page;
            if (to > from) ::madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
        }
    });
}

}  // namespace kestrom::prep
