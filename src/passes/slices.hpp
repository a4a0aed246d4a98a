// Work split into slices that run on several threads, for the loops of the
// preparation and the model check whose items are independent.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrom::core {

// How many slices a loop over count items gets: one when it is small, else
// one per core, at most 8 (the loops are bound by memory beyond that).
inline int64_t slice_count(int64_t count) {
    if (count < (int64_t{1} << 16)) return 1;
    return std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, 8);
}

// Runs work(slice) for slice = 0 .. slices - 1, slice 0 on this thread and
// the others on threads of their own (on this one when none can be had).
// Each slice stops at its first exception; the lowest slice's is rethrown,
// so that the fault reported is the one a single pass would meet first.
template <class Work>
void run_slices(int64_t slices, const Work &work) {
    std::vector<std::exception_ptr> faults(static_cast<std::size_t>(slices));
    auto guarded = [&](int64_t slice) {
        try {
            work(slice);
        } catch (...) {
            faults[static_cast<std::size_t>(slice)] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (int64_t slice = 1; slice < slices; ++slice) {
        try {
            workers.emplace_back(guarded, slice);
        } catch (const std::system_error &) {
            guarded(slice);
        }
    }
    guarded(0);
    for (std::thread &w : workers) w.join();
    for (const std::exception_ptr &fault : faults)
        if (fault) std::rethrow_exception(fault);
}

}  // namespace kestrom::core
