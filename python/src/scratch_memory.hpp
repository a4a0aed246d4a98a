// Memory of our own for a pass's private copy of its inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrom::python {

// Memory for one call, not zeroed. Copies of tens of megabytes are common,
// so the memory is asked for in huge pages, aligned to them: a copy then
// takes a page fault per 2 MiB instead of one per 4 KiB. Pages that are
// never written are never backed, so a generous size costs nothing. The
// memory of the last calls is kept for the next ones (as much as a call
// takes), so that repeated calls pay for mapping and zeroing it once.
class scratch_memory {
public:
    scratch_memory() = default;
    // Throws std::bad_alloc when the memory cannot be mapped.
    explicit scratch_memory(std::size_t bytes);
    ~scratch_memory();
    scratch_memory(scratch_memory &&other) noexcept;
    scratch_memory &operator=(scratch_memory &&other) noexcept;
    scratch_memory(const scratch_memory &) = delete;
    scratch_memory &operator=(const scratch_memory &) = delete;

    int32_t *cells() const { return static_cast<int32_t *>(data_); }

private:
    void *mapping_ = nullptr;  // what munmap gives back
    std::size_t mapped_ = 0;
    void *data_ = nullptr;  // the aligned start
};

}  // namespace kestrom::python
