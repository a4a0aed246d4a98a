// Work over a range split into one share per core.
#pragma once

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrom::solver::detail {

// The most shares a range is split into.
constexpr int64_t max_shares = 8;

// Calls work(share, first, last) for shares of 0..count that together cover
// it, each on a thread of its own (at most max_shares), or all on this thread for a
// count below min_count; a share whose thread cannot be had runs here. Returns
// the number of shares. work must not throw.
template <class Work>
int64_t for_each_share(int64_t count, int64_t min_count, Work &&work) {
    const int64_t shares =
        count < min_count ? 1 : std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, max_shares);
    const int64_t size = (count + shares - 1) / shares;
    std::vector<std::thread> workers;
    for (int64_t s = 1; s < shares; ++s) {
        const int64_t first = std::min(count, s * size), last = std::min(count, (s + 1) * size);
        try {
            workers.emplace_back([&work, s, first, last] { work(s, first, last); });
        } catch (const std::system_error &) {
            work(s, first, last);
        }
    }
    work(int64_t{0}, int64_t{0}, std::min(count, size));
    for (std::thread &w : workers) w.join();
    return shares;
}

}  // namespace kestrom::solver::detail
