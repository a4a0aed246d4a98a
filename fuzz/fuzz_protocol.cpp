// Turns any input into a valid mesh and region set (any lower bounds,
// strides, face kinds, flags, regions, tags, 0 to 8 triangles per edge), runs
// the counting and the filling pass, and aborts unless: the two passes raise
// the same counts, every list is filled exactly, every global number from
// N+1 to N+m is carried by a row, nothing outside the new rows changed, and
// every row, count, basis_total, region_seen and region_seq is what the plain
// reference of the decisions gives (tests/reference_decision.hpp), so that a
// misclassification shared by both passes is caught too.
#include "fuzzed_mesh.hpp"
#include "reference_check.hpp"

#include <cstdio>
#include <cstdlib>

using namespace kestrom_test;

namespace {

[[noreturn]] void fail(const testing::AssertionResult &why, caller_records &c,
                       const std::vector<int32_t> &edges) {
    std::fprintf(stderr, "fuzz_protocol: %s\n%s", why.message(), mesh_text(c, edges).c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    layout l;
    l.name = "fuzz";
    l.triangle_lower = in.ConsumeIntegralInRange<int64_t>(-5, 5);
    l.triangle_lead = in.ConsumeIntegralInRange<int>(0, 3);
    l.triangle_trail = in.ConsumeIntegralInRange<int>(0, 2);
    l.edge_lower = in.ConsumeIntegralInRange<int64_t>(-5, 5);
    l.edge_order = in.ConsumeBool() ? kestrom::order::row_major : kestrom::order::column_major;
    l.edge_pad = in.ConsumeIntegralInRange<int>(0, 3);
    l.region_lower = in.ConsumeIntegralInRange<int64_t>(-2, 1);
    l.region_pad_bytes = 8 * in.ConsumeIntegralInRange<int>(0, 3);
    l.list_row_lower = in.ConsumeIntegralInRange<int64_t>(-1, 1);
    l.list_order = in.ConsumeBool() ? kestrom::order::row_major : kestrom::order::column_major;
    l.list_pad = in.ConsumeIntegralInRange<int>(0, 3);

    const int triangles = in.ConsumeIntegralInRange<int>(1, 12);
    const int edges = in.ConsumeIntegralInRange<int>(1, 10);
    const int32_t low = static_cast<int32_t>(std::max<int64_t>(0, l.region_lower));
    const int32_t last = low + in.ConsumeIntegralInRange<int32_t>(0, 5);
    caller_records c(l, triangles, edges, 3 + 2 * 8, last, 0);
    const std::vector<int32_t> order = fill_fuzzed_mesh(in, c, triangles, edges, low, last);
    const int32_t first_number = in.ConsumeIntegralInRange<int32_t>(0, 1 << 20);
    for (int32_t r = low; r <= last; ++r)
        c.seq[static_cast<std::size_t>(r)] = in.ConsumeIntegralInRange<int32_t>(0, 3);

    const kestrom_reference::records expected = reference_protocol(c, order, first_number, 3);
    const testing::AssertionResult filled = run_protocol_and_check(c, order, first_number, 3);
    if (!filled) fail(filled, c, order);
    const testing::AssertionResult agreed = matches_reference(c, expected);
    if (!agreed) fail(agreed, c, order);
    return 0;
}
