#include "curve_check.hpp"

#include "words/words.hpp"

#include <algorithm>
#include <string>

namespace kestrom::prep {

void check_curves(const model &m, const mesh_index &ix, const progress &report) {
    if (m.curves.empty() || !report.say) return;
    // Which surfaces hold triangles: a surface missing from the file is a
    // different fault, reported with the volume it leaves open.
    std::vector<int32_t> meshed;
    for (std::size_t t = 0; t < m.triangle_surface.size(); ++t)
        if (t == 0 || m.triangle_surface[t] != m.triangle_surface[t - 1])
            meshed.push_back(m.triangle_surface[t]);
    std::sort(meshed.begin(), meshed.end());
    meshed.erase(std::unique(meshed.begin(), meshed.end()), meshed.end());

    auto rank_of = [&](int64_t tag) {
        const auto it = std::lower_bound(m.node_tags.begin(), m.node_tags.end(), tag);
        return it != m.node_tags.end() && *it == tag ? static_cast<int32_t>(it - m.node_tags.begin()) : -1;
    };
    std::vector<int32_t> curve_at(m.node_tags.size(), -1);  // node rank: curve it lies on inside
    struct curve_facts {
        std::vector<int32_t> surfaces;  // meshed ones, ascending
        std::vector<int32_t> ends;      // node ranks of its end points, ascending
        bool single_segment;            // no node inside: its mesh is one edge
        int64_t short_edges = 0;
        int64_t first_low = 0, first_high = 0;
        int32_t first_count = 0;
    };
    std::vector<curve_facts> facts(m.curves.size());
    for (std::size_t c = 0; c < m.curves.size(); ++c) {
        curve_facts &f = facts[c];
        for (int32_t s : m.curves[c].surfaces)
            if (std::binary_search(meshed.begin(), meshed.end(), s)) f.surfaces.push_back(s);
        std::sort(f.surfaces.begin(), f.surfaces.end());
        f.surfaces.erase(std::unique(f.surfaces.begin(), f.surfaces.end()), f.surfaces.end());
        if (f.surfaces.size() < 2) continue;
        for (int64_t tag : m.curves[c].nodes) {
            const int32_t r = rank_of(tag);
            if (r >= 0) curve_at[static_cast<std::size_t>(r)] = static_cast<int32_t>(c);
        }
        for (int64_t tag : m.curves[c].end_nodes)
            if (const int32_t r = rank_of(tag); r >= 0) f.ends.push_back(r);
        std::sort(f.ends.begin(), f.ends.end());
        f.single_segment = m.curves[c].nodes.empty();
    }

    auto on_closure = [&](std::size_t c, int32_t r) {
        return curve_at[static_cast<std::size_t>(r)] == static_cast<int32_t>(c) ||
               std::binary_search(facts[c].ends.begin(), facts[c].ends.end(), r);
    };
    std::vector<int32_t> seen;
    for (int64_t e = 0; e < ix.edge_count(); ++e) {
        const int32_t lo = ix.edge_low[static_cast<std::size_t>(e)];
        const int32_t hi = ix.edge_high(e);
        int32_t c = curve_at[static_cast<std::size_t>(lo)];
        if (c < 0) c = curve_at[static_cast<std::size_t>(hi)];
        if (c < 0) continue;
        const auto cu = static_cast<std::size_t>(c);
        if (!on_closure(cu, lo) || !on_closure(cu, hi)) continue;
        // Triangles of the curve's surfaces at this edge, one per surface on
        // an edge of the curve; two of one surface is a chord across it.
        seen.clear();
        bool chord = false;
        for (int32_t i = ix.first[static_cast<std::size_t>(e)]; i < ix.first[static_cast<std::size_t>(e) + 1];
             ++i) {
            const int32_t s =
                m.triangle_surface[static_cast<std::size_t>(ix.half_edges[static_cast<std::size_t>(i)] / 3)];
            if (!std::binary_search(facts[cu].surfaces.begin(), facts[cu].surfaces.end(), s)) continue;
            chord = chord || std::find(seen.begin(), seen.end(), s) != seen.end();
            seen.push_back(s);
        }
        if (chord || seen.size() >= facts[cu].surfaces.size()) continue;
        curve_facts &f = facts[cu];
        if (f.short_edges++ == 0) {
            f.first_low = m.node_tags[static_cast<std::size_t>(lo)];
            f.first_high = m.node_tags[static_cast<std::size_t>(hi)];
            f.first_count = static_cast<int32_t>(seen.size());
        }
    }
    // Curves whose only mesh edge joins their end points were never looked
    // at above: no node lies inside them.
    for (std::size_t c = 0; c < facts.size(); ++c) {
        curve_facts &f = facts[c];
        if (f.surfaces.size() < 2 || !f.single_segment || f.ends.size() != 2) continue;
        int32_t count = 0;
        const int32_t lo = f.ends[0], hi = f.ends[1];
        // Edges are in (lower, higher) order: the ones from lo are a run.
        auto e = std::lower_bound(ix.edge_low.begin(), ix.edge_low.end(), lo) - ix.edge_low.begin();
        for (; e < ix.edge_count() && ix.edge_low[static_cast<std::size_t>(e)] == lo; ++e) {
            if (ix.edge_high(e) != hi) continue;
            for (int32_t i = ix.first[static_cast<std::size_t>(e)];
                 i < ix.first[static_cast<std::size_t>(e) + 1]; ++i) {
                const int32_t s = m.triangle_surface[static_cast<std::size_t>(
                    ix.half_edges[static_cast<std::size_t>(i)] / 3)];
                if (std::binary_search(f.surfaces.begin(), f.surfaces.end(), s)) ++count;
            }
        }
        if (count < static_cast<int32_t>(f.surfaces.size())) {
            f.short_edges = 1;
            f.first_low = m.node_tags[static_cast<std::size_t>(lo)];
            f.first_high = m.node_tags[static_cast<std::size_t>(hi)];
            f.first_count = count;
        }
    }
    for (std::size_t c = 0; c < facts.size(); ++c) {
        const curve_facts &f = facts[c];
        if (f.short_edges == 0) continue;
        report.say("curve " + std::to_string(m.curves[c].tag) + " bounds surfaces " +
                   words::joined(f.surfaces) + ", but " + std::to_string(f.short_edges) + " mesh edge" +
                   (f.short_edges > 1 ? "s" : "") + " on it ha" + (f.short_edges > 1 ? "ve" : "s") +
                   " triangles of fewer of them (the edge between nodes " + std::to_string(f.first_low) +
                   " and " + std::to_string(f.first_high) + " has " + std::to_string(f.first_count) +
                   "): were these surfaces meshed without shared nodes?");
    }
}

}  // namespace kestrom::prep
