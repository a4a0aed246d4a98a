#include "scratch_memory.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace kestrom::python {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

// Mappings given back by earlier calls, kept for the next ones: a fresh
// mapping costs the kernel a page fault and the zeroing of every page that
// the copy writes, which is as much as the copy itself. At most
// kept_mappings are kept (the largest), as many as one call uses; they are
// given back when the process ends.
constexpr std::size_t kept_mappings = 2;

struct mapping {
    void *start;
    std::size_t size;
};

struct mapping_pool {
    std::mutex lock;
    std::vector<mapping> kept;
};

mapping_pool &pool() {
    static mapping_pool *const p = new mapping_pool;  // never destroyed: used until exit
    return *p;
}

// A kept mapping of at least size bytes, the smallest such, or none.
mapping take_kept(std::size_t size) {
    mapping_pool &p = pool();
    const std::lock_guard<std::mutex> held(p.lock);
    auto best = p.kept.end();
    for (auto m = p.kept.begin(); m != p.kept.end(); ++m)
        if (m->size >= size && (best == p.kept.end() || m->size < best->size)) best = m;
    if (best == p.kept.end()) return {nullptr, 0};
    const mapping found = *best;
    p.kept.erase(best);
    return found;
}

void give_back(mapping m) {
    mapping_pool &p = pool();
    mapping dropped{nullptr, 0};
    {
        const std::lock_guard<std::mutex> held(p.lock);
        p.kept.push_back(m);
        if (p.kept.size() > kept_mappings) {
            const auto smallest =
                std::min_element(p.kept.begin(), p.kept.end(),
                                 [](const mapping &a, const mapping &b) { return a.size < b.size; });
            dropped = *smallest;
            p.kept.erase(smallest);
        }
    }
    if (dropped.start) munmap(dropped.start, dropped.size);
}

}  // namespace

scratch_memory::scratch_memory(std::size_t bytes) {
    if (bytes == 0) return;
    // One huge page more than asked, so that the used part can start on a
    // huge-page boundary, where the kernel can back it with huge pages.
    const std::size_t size = bytes + huge_page;
    mapping m = take_kept(size);
    if (!m.start) {
        void *start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED) throw std::bad_alloc();
        m = {start, size};
        const std::uintptr_t aligned =
            (reinterpret_cast<std::uintptr_t>(start) + huge_page - 1) & ~(huge_page - 1);
#ifdef MADV_HUGEPAGE
        // Only advice: without huge pages the copy is the same, with more
        // faults.
        (void)madvise(reinterpret_cast<void *>(aligned), bytes, MADV_HUGEPAGE);
#endif
    }
    mapping_ = m.start;
    mapped_ = m.size;
    data_ = reinterpret_cast<void *>((reinterpret_cast<std::uintptr_t>(mapping_) + huge_page - 1) &
                                     ~(huge_page - 1));
}

scratch_memory::~scratch_memory() {
    if (mapping_) give_back({mapping_, mapped_});
}

scratch_memory::scratch_memory(scratch_memory &&other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      data_(std::exchange(other.data_, nullptr)) {}

scratch_memory &scratch_memory::operator=(scratch_memory &&other) noexcept {
    if (this != &other) {
        if (mapping_) give_back({mapping_, mapped_});
        mapping_ = std::exchange(other.mapping_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

}  // namespace kestrom::python
