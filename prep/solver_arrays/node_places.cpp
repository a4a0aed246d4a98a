#include "solver_arrays.hpp"

#include <algorithm>

namespace kestrom::solver {

node_places::node_places(const int64_t *tags, const double *xyz, int64_t count)
    : tags_(tags), xyz_(xyz), count_(count) {
    const int64_t largest = count > 0 ? tags[count - 1] : 0;
    // A table costs 4 bytes per tag up to the largest: taken while that is
    // within a few times the nodes' own 32 bytes each.
    if (count > 0 && tags[0] >= 0 && largest <= 4 * count + 1024) {
        table_.assign(static_cast<std::size_t>(largest) + 1, -1);
        for (int64_t i = 0; i < count; ++i)
            table_[static_cast<std::size_t>(tags[i])] = static_cast<int32_t>(i);
    }
}

std::array<double, 6> node_places::bounds() const {
    std::array<double, 6> box{0, 0, 0, 0, 0, 0};
    for (int64_t i = 0; i < count_; ++i)
        for (int k = 0; k < 3; ++k) {
            const double v = xyz_[3 * i + k];
            if (i == 0 || v < box[k]) box[k] = v;
            if (i == 0 || v > box[3 + k]) box[3 + k] = v;
        }
    return box;
}

const double *node_places::find_sparse(int64_t tag) const {
    const int64_t *at = std::lower_bound(tags_, tags_ + count_, tag);
    return at != tags_ + count_ && *at == tag ? xyz_ + 3 * (at - tags_) : nullptr;
}

}  // namespace kestrom::solver
