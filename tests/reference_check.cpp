#include "reference_check.hpp"

#include <algorithm>
#include <set>
#include <sstream>

namespace kestrom_test {
namespace {

kestrom_reference::mesh_view view_of(caller_records &c) {
    return {[&c](int32_t t) { return c.tri(t); },
            [&c](int32_t e, int32_t column) { return c.edge(e, column); }};
}

int32_t first_region(const caller_records &c) {
    return static_cast<int32_t>(std::max<int64_t>(0, c.first_region()));
}

std::string text(const row_values &v) {
    std::ostringstream s;
    for (std::size_t i = 0; i < v.size(); ++i) s << (i ? " " : "(") << v[i];
    return s.str() + ")";
}

}  // namespace

kestrom_reference::records reference_protocol(caller_records &c, const std::vector<int32_t> &edges,
                                              int32_t first_number, int32_t source_id) {
    const kestrom_reference::mesh_view mesh = view_of(c);
    kestrom_reference::records r;
    for (int32_t e : edges) kestrom_reference::count_edge(r, mesh, e);
    r.counts.clear();
    r.basis_total = first_number;
    for (int32_t region = first_region(c); region <= c.last_region(); ++region) {
        r.seen[region] = 0;
        r.seq[region] = c.seq[static_cast<std::size_t>(region)];
    }
    for (int32_t e : edges) kestrom_reference::fill_edge(r, mesh, e, source_id);
    return r;
}

testing::AssertionResult matches_reference(caller_records &c, const kestrom_reference::records &expected) {
    for (const auto &entry : expected.counts)
        if (entry.first.first < first_region(c) || entry.first.first > c.last_region())
            return testing::AssertionFailure() << "the reference gives rows to region " << entry.first.first
                                               << ", which the region set does not hold";
    for (int32_t r = first_region(c); r <= c.last_region(); ++r) {
        for (int list = 1; list <= 2; ++list) {
            const int32_t want = expected.count(r, list);
            if (c.count(r, list) != want)
                return testing::AssertionFailure() << "region " << r << " list_" << list << ": count "
                                                   << c.count(r, list) << ", reference " << want;
            for (int32_t k = 1; k <= want; ++k) {
                const row_values got = c.row(r, list, k);
                const row_values &ref = expected.lists.at({r, list}).at(k);
                if (got != ref)
                    return testing::AssertionFailure() << "region " << r << " list_" << list << " row " << k
                                                       << ": " << text(got) << ", reference " << text(ref);
            }
        }
        const std::size_t i = static_cast<std::size_t>(r);
        if (c.seen[i] != expected.seen.at(r) || c.seq[i] != expected.seq.at(r))
            return testing::AssertionFailure()
                   << "region " << r << ": region_seen " << c.seen[i] << " and region_seq " << c.seq[i]
                   << ", reference " << expected.seen.at(r) << " and " << expected.seq.at(r);
    }
    if (c.set().basis_total != expected.basis_total)
        return testing::AssertionFailure()
               << "basis_total " << c.set().basis_total << ", reference " << expected.basis_total;
    return testing::AssertionSuccess();
}

std::string mesh_text(caller_records &c, const std::vector<int32_t> &edges) {
    std::ostringstream s;
    std::set<int32_t> triangles;
    for (int32_t e : edges) {
        const int32_t n = c.edge(e, 0);
        s << "edge " << e << ":";
        for (int32_t col = 0; col <= std::max(0, 2 * n + 2); ++col) s << " " << c.edge(e, col);
        s << "\n";
        for (int32_t k = 1; k <= n; ++k) triangles.insert(c.edge(e, 2 * k + 1));
    }
    for (int32_t t : triangles) {
        const mesh_triangle &m = c.tri(t);
        s << "triangle " << t << ": tag " << m.surface_tag << ", regions " << m.region_a << " " << m.region_b
          << ", kind " << m.face_kind << ", flags " << m.active_a << " " << m.active_b << "\n";
    }
    return s.str();
}

std::string printed_warnings(const kestrom_reference::records &r) {
    std::string out;
    for (kestrom_reference::warning w : r.warnings)
        out += w == kestrom_reference::warning::superfluous_metal ? superfluous_metal_line
                                                                  : redundant_interface_line;
    return out;
}

}  // namespace kestrom_test
