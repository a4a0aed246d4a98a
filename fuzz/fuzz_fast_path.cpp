// Turns any input into a valid mesh and region set, as the protocol fuzz
// target does, and aborts unless filling with the row writer chosen by the
// lists' layout (fixed offsets for compact rows) leaves every list, count,
// basis_total, region_seen and region_seq exactly as the writer for any
// layout does on the same records, and unless the routines' bodies, which
// take the common two-triangle edge on a path of their own, leave them as
// the whole decision does.
#include "fuzzed_mesh.hpp"
#include "row_writers.hpp"

#include <cstdio>
#include <cstdlib>

using namespace kestrom_test;

namespace {

// The records the input describes; the same input gives the same records.
writer_case from_input(const uint8_t *data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    layout l;
    l.name = "fuzz";
    l.triangle_lower = in.ConsumeIntegralInRange<int64_t>(-5, 5);
    l.triangle_lead = in.ConsumeIntegralInRange<int>(0, 3);
    l.edge_lower = in.ConsumeIntegralInRange<int64_t>(-5, 5);
    l.edge_order = in.ConsumeBool() ? kestrom::order::row_major : kestrom::order::column_major;
    l.edge_pad = in.ConsumeIntegralInRange<int>(0, 3);
    l.region_lower = in.ConsumeIntegralInRange<int64_t>(-2, 1);
    l.region_pad_bytes = 8 * in.ConsumeIntegralInRange<int>(0, 3);
    l.list_row_lower = in.ConsumeIntegralInRange<int64_t>(-1, 1);
    // Mostly compact rows, the layout the fast writer is for.
    l.list_order =
        in.ConsumeIntegralInRange<int>(0, 3) != 0 ? kestrom::order::row_major : kestrom::order::column_major;
    l.list_pad = in.ConsumeIntegralInRange<int>(0, 3);

    const int triangles = in.ConsumeIntegralInRange<int>(1, 12);
    const int edges = in.ConsumeIntegralInRange<int>(1, 10);
    const int32_t low = static_cast<int32_t>(std::max<int64_t>(0, l.region_lower));
    const int32_t last = low + in.ConsumeIntegralInRange<int32_t>(0, 5);
    writer_case w{std::make_unique<caller_records>(l, triangles, edges, 3 + 2 * 8, last, 0), {}};
    caller_records &c = *w.records;
    w.edges = fill_fuzzed_mesh(in, c, triangles, edges, low, last);
    w.first_number = in.ConsumeIntegralInRange<int32_t>(0, 1 << 20);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    auto make = [&] { return from_input(data, size); };
    for (const testing::AssertionResult &same : {row_writers_agree(make, 3), common_edge_path_agrees(make, 3)})
        if (!same) {
            std::fprintf(stderr, "fuzz_fast_path: %s\n", same.message());
            std::abort();
        }
    return 0;
}
