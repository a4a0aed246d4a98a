#include "kestrom/node_lookup.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kestrom::check {

node_lookup::node_lookup(const int64_t *tags, int64_t count, const double *coordinates)
    : tags_(tags), count_(count), coordinates_(coordinates) {
    // Sized from the largest tag, not the last: the tags are meant to
    // ascend, but an index must hold every one of them whatever comes.
    const int64_t largest = count ? *std::max_element(tags, tags + count) : 0;
    if (largest >= 0 && largest <= 4 * count + 1024) {
        dense_.assign(static_cast<std::size_t>(largest) + 1, -1);
        for (int64_t i = 0; i < count; ++i)
            if (tags[i] >= 0) dense_[static_cast<std::size_t>(tags[i])] = i;
    }
}

const double *node_lookup::operator()(int64_t tag) const {
    int64_t i = -1;
    if (!dense_.empty()) {
        if (tag >= 0 && tag < static_cast<int64_t>(dense_.size())) i = dense_[static_cast<std::size_t>(tag)];
    } else {
        const int64_t *end = tags_ + count_;
        const int64_t *at = std::lower_bound(tags_, end, tag);
        if (at != end && *at == tag) i = at - tags_;
    }
    if (i < 0) throw std::runtime_error("node " + std::to_string(tag) + " has no coordinates");
    return coordinates_ + 3 * i;
}

}  // namespace kestrom::check
