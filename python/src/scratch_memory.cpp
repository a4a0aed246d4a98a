#include "scratch_memory.hpp"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace kestrom::python {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

}  // namespace

scratch_memory::scratch_memory(std::size_t bytes) {
    if (bytes == 0) return;
    // One huge page more than asked, so that the used part can start on a
    // huge-page boundary, where the kernel can back it with huge pages.
    mapped_ = bytes + huge_page;
    mapping_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::bad_alloc();
    }
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapping_);
    data_ = reinterpret_cast<void *>((start + huge_page - 1) & ~(huge_page - 1));
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the copy is the same, with more faults.
    (void)madvise(data_, bytes, MADV_HUGEPAGE);
#endif
}

scratch_memory::~scratch_memory() {
    if (mapping_) munmap(mapping_, mapped_);
}

scratch_memory::scratch_memory(scratch_memory &&other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)), mapped_(std::exchange(other.mapped_, 0)),
      data_(std::exchange(other.data_, nullptr)) {}

scratch_memory &scratch_memory::operator=(scratch_memory &&other) noexcept {
    if (this != &other) {
        if (mapping_) munmap(mapping_, mapped_);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

}  // namespace kestrom::python
