// kestrom/node_lookup.hpp - node coordinates by node tag, for the passes
// over a prepared mesh that meet each node once per triangle.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrom::check {

// Node coordinates by tag: straight from an index where the tags are dense
// (the usual 1..N), by binary search over the ascending tags otherwise.
class node_lookup {
public:
    // count tags, meant to ascend, with x, y, z of tags[i] at
    // coordinates[3 i]; both arrays outlive the lookup.
    node_lookup(const int64_t *tags, int64_t count, const double *coordinates);

    // The x, y, z of the node tagged tag; std::runtime_error where no node
    // has that tag.
    const double *operator()(int64_t tag) const;

private:
    const int64_t *tags_;
    int64_t count_;
    const double *coordinates_;
    std::vector<int64_t> dense_;
};

}  // namespace kestrom::check
