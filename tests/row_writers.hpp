// The two ways a filling routine writes a row's cells, held to each other:
// the writer chosen by the list's layout (fixed offsets for compact rows)
// against the writer for any layout, on the same records.
#pragma once

#include "caller_records.hpp"
#include "junction/junction_edge.hpp"
#include "two_triangle/two_triangle_edge.hpp"

#include <memory>
#include <vector>

namespace kestrom_test {

// Records for a comparison, the edges in the order the passes take them and
// the number after which global numbering continues.
struct writer_case {
    std::unique_ptr<caller_records> records;
    std::vector<int32_t> edges;
    int32_t first_number = 0;
};

// How a protocol run takes its two-triangle edges: through the routines'
// bodies, which take the common edge on a path of their own, or through the
// whole decision for every edge.
enum class two_triangle_path { common_first, whole_decision };

// The whole protocol: counting through the exported routines (or the whole
// decision), then filling through the routines' bodies (or the whole
// decision) with the given writer and no warning output.
template <kestrom::detail::row_writer Writer, two_triangle_path Path = two_triangle_path::common_first>
void run_protocol_with(caller_records &c, const std::vector<int32_t> &edges, int32_t first_number,
                       int32_t source_id) {
    auto quiet = [](kestrom::detail::two_triangle_warning) {};
    const int32_t first_region = static_cast<int32_t>(std::max<int64_t>(0, c.first_region()));
    for (int32_t r = first_region; r <= c.last_region(); ++r) c.region(r).count_1 = c.region(r).count_2 = 0;
    for (int32_t e : edges) {
        if (Path == two_triangle_path::whole_decision && c.edge(e, 0) == 2)
            kestrom::detail::count_decided_two_triangle_edge("KESTROM_2_0", e, c.mesh, c.set(), quiet);
        else count_edge(c, e);
    }
    c.size_lists_to_counts();
    for (int32_t r = first_region; r <= c.last_region(); ++r) {
        c.region(r).count_1 = c.region(r).count_2 = 0;
        c.seen[static_cast<std::size_t>(r)] = 0;
    }
    c.set().basis_total = first_number;
    for (int32_t e : edges) {
        if (c.edge(e, 0) != 2)
            kestrom::detail::fill_junction_edge_with<Writer>("KESTROM_3", e, c.mesh, c.set(), source_id,
                                                             c.seen.data(), c.seq.data());
        else if (Path == two_triangle_path::whole_decision)
            kestrom::detail::fill_decided_two_triangle_edge<Writer>("KESTROM_2", e, c.mesh, c.set(), source_id,
                                                                    c.seen.data(), c.seq.data(), quiet);
        else
            kestrom::detail::fill_two_triangle_edge_with<Writer>("KESTROM_2", e, c.mesh, c.set(), source_id,
                                                                 c.seen.data(), c.seq.data(), quiet);
    }
}

// Whether two filled records agree word for word: the lists with their
// guards, the counts, basis_total, region_seen and region_seq.
inline testing::AssertionResult records_agree(caller_records &a, caller_records &b) {
    const caller_records::image ia = a.snapshot(), ib = b.snapshot();
    if (ia.lists != ib.lists) return testing::AssertionFailure() << "the lists differ";
    if (a.all_counts() != b.all_counts()) return testing::AssertionFailure() << "the counts differ";
    if (a.set().basis_total != b.set().basis_total)
        return testing::AssertionFailure() << "basis_total differs";
    if (ia.seen != ib.seen || ia.seq != ib.seq)
        return testing::AssertionFailure() << "region_seen or region_seq differ";
    return testing::AssertionSuccess();
}

// Builds the records twice with make() (which must build the same records
// each time), fills one with each writer and passes when the lists, with
// their guards, the counts, basis_total, region_seen and region_seq agree
// word for word.
template <class Make>
testing::AssertionResult row_writers_agree(Make &&make, int32_t source_id) {
    using kestrom::detail::row_writer;
    writer_case by_layout = make(), any_layout = make();
    run_protocol_with<row_writer::by_layout>(*by_layout.records, by_layout.edges, by_layout.first_number,
                                             source_id);
    run_protocol_with<row_writer::any_layout>(*any_layout.records, any_layout.edges, any_layout.first_number,
                                              source_id);
    return records_agree(*by_layout.records, *any_layout.records);
}

// The same for the routines' bodies against the whole decision for every
// two-triangle edge, both with the writer chosen by the lists' layout.
template <class Make>
testing::AssertionResult common_edge_path_agrees(Make &&make, int32_t source_id) {
    using kestrom::detail::row_writer;
    writer_case common = make(), decided = make();
    run_protocol_with<row_writer::by_layout>(*common.records, common.edges, common.first_number, source_id);
    run_protocol_with<row_writer::by_layout, two_triangle_path::whole_decision>(
        *decided.records, decided.edges, decided.first_number, source_id);
    return records_agree(*common.records, *decided.records);
}

}  // namespace kestrom_test
