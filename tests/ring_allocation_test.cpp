// When the ring table of a junction cannot be allocated, the junction
// routines change nothing and return; the checked build stops instead, since
// the lists would be left short of the edge's rows. The library's objects are
// linked into this test with malloc wrapped, so one allocation can be made to
// fail.
#include "caller_records.hpp"

#include <cstdlib>

extern "C" void *__real_malloc(std::size_t size);

namespace {
bool fail_next_allocation = false;
int failed_allocations = 0;
}  // namespace

extern "C" void *__wrap_malloc(std::size_t size) {
    if (fail_next_allocation) {
        fail_next_allocation = false;
        ++failed_allocations;
        return nullptr;
    }
    return __real_malloc(size);
}

namespace kestrom_test {
namespace {

#ifndef KESTROM_CHECKED
TEST(ring_allocation, failure_changes_nothing_and_both_passes_agree) {
    for (int32_t kind : {FACE_INTERFACE, FACE_METAL}) {
        caller_records c(layout{}, 4, 2, 9, 3, 8);
        c.set_edge(1, {3, 11, 12, 1, 101, 2, 102, 3, 103});
        c.tri(1) = {0, 1, 2, FACE_INTERFACE, 1, 1};
        c.tri(2) = {0, 2, 3, FACE_INTERFACE, 1, 1};
        c.tri(3) = {0, 3, 1, kind, 1, 1};
        for (int32_t r = 0; r <= 3; ++r) c.seen[static_cast<std::size_t>(r)] = 0;
        c.set().basis_total = 40;
        const auto before = c.snapshot();
        const int32_t edge = 1, source = 2;

        const int failures = failed_allocations;
        fail_next_allocation = true;
        KESTROM_3_0(&edge, &c.mesh, &c.set());
        fail_next_allocation = true;
        KESTROM_3(&edge, &c.mesh, &c.set(), &source, c.seen.data(), c.seq.data());
        EXPECT_EQ(failed_allocations, failures + 2) << "each routine allocates its ring table";
        EXPECT_TRUE(c.changed_only_new_rows(before, false));
        for (int32_t r = 0; r <= 3; ++r) EXPECT_EQ(c.count(r, 1) + c.count(r, 2), 0);

        // The same edge with memory to spare, for contrast.
        KESTROM_3_0(&edge, &c.mesh, &c.set());
        EXPECT_GT(c.count(1, 1), 0);
    }
}

#else
TEST(ring_allocation_death, checked_build_names_the_routine_and_the_edge) {
    caller_records c(layout{}, 4, 2, 11, 3, 8);
    c.set_edge(2, {4, 11, 12, 1, 101, 2, 102, 3, 103, 4, 104});
    for (int32_t t = 1; t <= 4; ++t) c.tri(t) = {0, 1, 2, FACE_INTERFACE, 1, 1};
    const int32_t edge = 2, source = 2;
    EXPECT_DEATH(
        {
            fail_next_allocation = true;
            KESTROM_3_0(&edge, &c.mesh, &c.set());
        },
        "kestrom: KESTROM_3_0, edge 2: no memory for the ring table of 4 triangles; the "
        "edge's rows would be missing from the lists");
    EXPECT_DEATH(
        {
            fail_next_allocation = true;
            KESTROM_3(&edge, &c.mesh, &c.set(), &source, c.seen.data(), c.seq.data());
        },
        "kestrom: KESTROM_3, edge 2: no memory for the ring table of 4 triangles");
    // With memory to spare the same calls go through.
    KESTROM_3_0(&edge, &c.mesh, &c.set());
    EXPECT_GT(c.count(1, 1) + c.count(2, 1), 0);
    EXPECT_EQ(failed_allocations, 0) << "the failures happened in the children only";
}
#endif

}  // namespace
}  // namespace kestrom_test
