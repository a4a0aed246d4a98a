#include "caller_records.hpp"

#include <algorithm>
#include <new>
#include <set>

namespace kestrom_test {

const std::string superfluous_metal_line = " \xB4\xE6\xD4\xDA\xB6\xE0\xD3\xE0\xBD\xF0\xCA\xF4\xC3\xE6\n";
const std::string redundant_interface_line = " \xB4\xE6\xD4\xDA\xC8\xDF\xD3\xE0\xBD\xBB\xBD\xE7\xC3\xE6\n";

std::vector<layout> all_layouts() {
    using kestrom::order;
    std::vector<layout> v;
    v.push_back(layout{});
    layout l;
    l.name = "triangles_from_0_inside_larger_records";
    l.triangle_lower = 0;
    l.triangle_lead = 3;
    l.triangle_trail = 2;
    v.push_back(l);
    l = layout{};
    l.name = "triangles_from_3_edges_row_major_from_7";
    l.triangle_lower = 3;
    l.edge_lower = 7;
    l.edge_order = order::row_major;
    l.edge_pad = 5;
    v.push_back(l);
    l = layout{};
    l.name = "regions_from_1_padded_lists_column_major_rows_from_0";
    l.region_lower = 1;
    l.region_pad_bytes = 24;
    l.list_row_lower = 0;
    l.list_order = order::column_major;
    l.list_pad = 3;
    l.edge_pad = 2;
    v.push_back(l);
    l = layout{};
    l.name = "negative_lower_bounds_padded_everything";
    l.triangle_lower = -4;
    l.triangle_lead = 1;
    l.edge_lower = -20;
    l.edge_order = order::row_major;
    l.edge_pad = 1;
    l.region_lower = -2;
    l.region_pad_bytes = 8;
    l.list_row_lower = -1;
    l.list_pad = 2;
    v.push_back(l);
    return v;
}

caller_records::caller_records(const layout &l, int triangle_count, int edge_count, int max_columns,
                               int32_t last_region, int list_rows)
    : layout_(l),
      triangle_count_(triangle_count),
      edge_count_(edge_count),
      max_columns_(max_columns),
      last_region_(last_region) {
    const int record = l.triangle_lead + 6 + l.triangle_trail;
    triangle_words_.assign(static_cast<std::size_t>(2 * guard + triangle_count * record), sentinel);
    const int fast = (l.edge_order == kestrom::order::column_major ? edge_count : max_columns) + l.edge_pad;
    const int slow = l.edge_order == kestrom::order::column_major ? max_columns : edge_count;
    edge_words_.assign(static_cast<std::size_t>(2 * guard + fast * slow), sentinel);

    mesh.triangles = {&triangle_words_[guard + l.triangle_lead],
                      {{l.triangle_lower, triangle_count, record * 4}}};
    mesh.edges =
        kestrom::describe(&edge_words_[guard], l.edge_lower, edge_count, 0, max_columns, l.edge_order, fast);

    const std::size_t regions = static_cast<std::size_t>(last_region - l.region_lower + 1);
    const std::size_t stride = sizeof(region_basis) + static_cast<std::size_t>(l.region_pad_bytes);
    region_storage_.assign((regions * stride + 2 * 8 * guard) / 8 + 1, 0);
    std::memset(region_storage_.data(), padding_byte, region_storage_.size() * 8);
    set_storage_.assign(sizeof(region_set) / 8, 0);
    std::memset(set_storage_.data(), padding_byte, set_storage_.size() * 8);

    auto *region_bytes = reinterpret_cast<unsigned char *>(region_storage_.data()) + 8 * guard;
    set_ = new (set_storage_.data()) region_set;  // keeps the padding bytes
    set_->caller_data = &set_storage_;
    set_->regions = {region_bytes,
                     {{l.region_lower, static_cast<int64_t>(regions), static_cast<int64_t>(stride)}}};
    set_->basis_total = 0;
    list_words_.resize(2 * regions);
    list_capacity_.assign(2 * regions, list_rows);
    for (std::size_t i = 0; i < regions; ++i) {
        auto *rec = new (region_bytes + i * stride) region_basis;
        rec->count_1 = rec->count_2 = 0;
        for (int list = 1; list <= 2; ++list) describe_list(l.region_lower + static_cast<int64_t>(i), list);
    }
    seen.assign(static_cast<std::size_t>(last_region < 0 ? 0 : last_region) + 1 + guard, sentinel);
    seq.assign(seen.size(), sentinel);
    for (int32_t r = 0; r <= last_region; ++r)
        seen[static_cast<std::size_t>(r)] = 1, seq[static_cast<std::size_t>(r)] = 0;
}

void caller_records::describe_list(int64_t r, int list) {
    const std::size_t index = 2 * region_index(r) + static_cast<std::size_t>(list - 1);
    const int rows = list_capacity_[index];
    // Rows from row_lower up to the capacity's last row, so that rows below
    // 1 exist when the lower bound is below 1 and must stay untouched.
    const int64_t lower = layout_.list_row_lower;
    const int64_t extent = rows + (1 - lower);
    const int fast = static_cast<int>(
        (layout_.list_order == kestrom::order::row_major ? int64_t{BASIS_ROW_COLUMNS} : extent) +
        layout_.list_pad);
    const int slow = static_cast<int>(
        layout_.list_order == kestrom::order::row_major ? extent : int64_t{BASIS_ROW_COLUMNS});
    list_words_[index].assign(static_cast<std::size_t>(2 * guard + fast * slow), sentinel);
    bounded_array_2 d = kestrom::describe(&list_words_[index][guard], lower, extent, 0, BASIS_ROW_COLUMNS,
                                          layout_.list_order, fast);
    (list == 1 ? region(r).list_1 : region(r).list_2) = d;
}

void caller_records::size_lists_to_counts() {
    for (int64_t r = layout_.region_lower; r <= last_region_; ++r)
        for (int list = 1; list <= 2; ++list) {
            list_capacity_[2 * region_index(r) + static_cast<std::size_t>(list - 1)] = count(r, list);
            describe_list(r, list);
        }
}

std::size_t caller_records::triangle_word(int64_t t) const {
    const int record = layout_.triangle_lead + 6 + layout_.triangle_trail;
    return static_cast<std::size_t>(guard + layout_.triangle_lead + (t - layout_.triangle_lower) * record);
}

mesh_triangle &caller_records::tri(int64_t t) {
    EXPECT_TRUE(t >= layout_.triangle_lower && t < layout_.triangle_lower + triangle_count_)
        << "test mesh has no triangle " << t;
    return *reinterpret_cast<mesh_triangle *>(&triangle_words_[triangle_word(t)]);
}

std::size_t caller_records::edge_word(int64_t e, int64_t c) const {
    const int64_t row = e - layout_.edge_lower;
    if (layout_.edge_order == kestrom::order::column_major)
        return static_cast<std::size_t>(guard + c * (edge_count_ + layout_.edge_pad) + row);
    return static_cast<std::size_t>(guard + row * (max_columns_ + layout_.edge_pad) + c);
}

int32_t &caller_records::edge(int64_t e, int64_t column) {
    EXPECT_TRUE(e >= layout_.edge_lower && e < layout_.edge_lower + edge_count_ && column >= 0 &&
                column < max_columns_)
        << "test mesh has no edge cell (" << e << ", " << column << ")";
    return edge_words_[edge_word(e, column)];
}

void caller_records::set_edge(int64_t e, std::initializer_list<int32_t> cells) {
    int64_t c = 0;
    for (int32_t v : cells) edge(e, c++) = v;
}

region_basis &caller_records::region(int64_t r) { return kestrom::element<region_basis>(set_->regions, r); }

std::size_t caller_records::list_word(int64_t r, int list, int64_t row, int64_t c) const {
    const std::size_t index = 2 * region_index(r) + static_cast<std::size_t>(list - 1);
    const int64_t extent = list_capacity_[index] + (1 - layout_.list_row_lower);
    const int64_t i = row - layout_.list_row_lower;
    if (layout_.list_order == kestrom::order::row_major)
        return static_cast<std::size_t>(guard + i * (BASIS_ROW_COLUMNS + layout_.list_pad) + c);
    return static_cast<std::size_t>(guard + c * (extent + layout_.list_pad) + i);
}

int32_t &caller_records::cell(int64_t r, int list, int64_t row, int64_t column) {
    return list_words_[2 * region_index(r) + static_cast<std::size_t>(list - 1)]
                      [list_word(r, list, row, column)];
}

row_values caller_records::row(int64_t r, int list, int64_t row) {
    row_values v{};
    for (int c = 0; c < BASIS_ROW_COLUMNS; ++c) v[static_cast<std::size_t>(c)] = cell(r, list, row, c);
    return v;
}

caller_records::image caller_records::snapshot() const {
    image i;
    i.triangles = triangle_words_;
    i.edges = edge_words_;
    i.regions.assign(
        reinterpret_cast<const unsigned char *>(region_storage_.data()),
        reinterpret_cast<const unsigned char *>(region_storage_.data()) + region_storage_.size() * 8);
    i.set.assign(reinterpret_cast<const unsigned char *>(set_storage_.data()),
                 reinterpret_cast<const unsigned char *>(set_storage_.data()) + set_storage_.size() * 8);
    i.lists = list_words_;
    i.seen = seen;
    i.seq = seq;
    return i;
}

testing::AssertionResult caller_records::changed_only_new_rows(const image &before, bool allow_bookkeeping) {
    if (before.triangles != triangle_words_) return testing::AssertionFailure() << "triangle storage changed";
    if (before.edges != edge_words_) return testing::AssertionFailure() << "edge table changed";
    if (!allow_bookkeeping && (before.seen != seen || before.seq != seq))
        return testing::AssertionFailure() << "region_seen or region_seq changed";
    for (std::size_t r = static_cast<std::size_t>(last_region_ + 1); r < seen.size(); ++r)
        if (seen[r] != sentinel || seq[r] != sentinel)
            return testing::AssertionFailure() << "region_seen/region_seq written past the last region";

    // The set: only basis_total (bytes 40..43) may change.
    for (std::size_t b = 0; b < before.set.size(); ++b) {
        const unsigned char now = reinterpret_cast<const unsigned char *>(set_storage_.data())[b];
        if (now != before.set[b] && !(allow_bookkeeping && b >= 40 && b < 44))
            return testing::AssertionFailure() << "region set byte " << b << " changed";
    }
    // Region records: only the two counts, and only upward.
    const auto *now_regions = reinterpret_cast<const unsigned char *>(region_storage_.data());
    const std::size_t stride = static_cast<std::size_t>(set_->regions.dim[0].stride);
    for (std::size_t b = 0; b < before.regions.size(); ++b) {
        if (now_regions[b] == before.regions[b]) continue;
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(b) - 8 * guard;
        const bool inside =
            offset >= 0 && static_cast<std::size_t>(offset) <
                               stride * static_cast<std::size_t>(last_region_ - layout_.region_lower + 1);
        const std::size_t in_record = inside ? static_cast<std::size_t>(offset) % stride : 999;
        if (!(in_record < 4 || (in_record >= 64 && in_record < 68)))
            return testing::AssertionFailure() << "region storage byte " << offset << " changed";
    }
    // Lists: rows count_before+1..count_after alone, columns 0..10 alone.
    for (int64_t r = layout_.region_lower; r <= last_region_; ++r)
        for (int list = 1; list <= 2; ++list) {
            const std::size_t index = 2 * region_index(r) + static_cast<std::size_t>(list - 1);
            const auto &old_words = before.lists[index];
            const auto &words = list_words_[index];
            if (old_words.size() != words.size())
                return testing::AssertionFailure() << "list resized during the call";
            region_basis old_record;
            std::memcpy(&old_record, before.regions.data() + 8 * guard + stride * region_index(r),
                        sizeof old_record);
            const int32_t from = (list == 1 ? old_record.count_1 : old_record.count_2) + 1;
            const int32_t to = count(r, list);
            std::vector<bool> allowed(words.size(), false);
            for (int64_t k = from; k <= to; ++k)
                for (int c = 0; c < BASIS_ROW_COLUMNS; ++c) allowed[list_word(r, list, k, c)] = true;
            for (std::size_t w = 0; w < words.size(); ++w)
                if (words[w] != old_words[w] && !allowed[w])
                    return testing::AssertionFailure() << "region " << r << " list_" << list << ": word " << w
                                                       << " outside the new rows changed";
        }
    return testing::AssertionSuccess();
}

count_map caller_records::all_counts() {
    count_map m;
    for (int64_t r = std::max<int64_t>(0, layout_.region_lower); r <= last_region_; ++r)
        for (int list = 1; list <= 2; ++list) m[{static_cast<int32_t>(r), list}] = count(r, list);
    return m;
}

testing::AssertionResult run_protocol_and_check(caller_records &c, const std::vector<int32_t> &edges,
                                                int32_t first_number, int32_t source_id) {
    const int32_t first_region = static_cast<int32_t>(std::max<int64_t>(0, c.first_region()));
    for (int32_t r = first_region; r <= c.last_region(); ++r) c.region(r).count_1 = c.region(r).count_2 = 0;
    for (int32_t e : edges) count_edge(c, e);
    if (c.set().basis_total != 0)
        return testing::AssertionFailure() << "the counting pass changed basis_total";
    const count_map counted = c.all_counts();

    c.size_lists_to_counts();
    for (int32_t r = first_region; r <= c.last_region(); ++r) {
        c.region(r).count_1 = c.region(r).count_2 = 0;
        c.seen[static_cast<std::size_t>(r)] = 0;
    }
    c.set().basis_total = first_number;
    const auto before = c.snapshot();
    for (int32_t e : edges) fill_edge(c, e, source_id);
    const testing::AssertionResult untouched = c.changed_only_new_rows(before);
    if (!untouched) return untouched;
    if (c.all_counts() != counted)
        return testing::AssertionFailure() << "counting and filling raised different counts";

    const int64_t first_edge = c.shape().edge_lower;
    const int64_t edge_end = first_edge + static_cast<int64_t>(edges.size());
    std::set<int32_t> numbers;
    for (const auto &[key, count] : counted) {
        const int32_t r = key.first;
        const int list = key.second;
        for (int32_t k = 1; k <= count; ++k) {
            const row_values v = c.row(r, list, k);
            auto fail = [&] {
                return testing::AssertionFailure()
                       << "region " << r << " list_" << list << " row " << k << ": ";
            };
            // Node and vertex numbers are the caller's and may be anything;
            // the other columns are the library's own.
            for (int col : {BASIS_TRI_PLUS, BASIS_TRI_MINUS, BASIS_LOCAL_INDEX, BASIS_GLOBAL_INDEX,
                            BASIS_SOURCE_ID, BASIS_REGION_SEQ})
                if (v[static_cast<std::size_t>(col)] == sentinel) return fail() << "not filled";
            if (v[BASIS_EDGE] < first_edge || v[BASIS_EDGE] >= edge_end)
                return fail() << "names edge " << v[BASIS_EDGE] << ", which is not in the mesh";
            if (v[BASIS_SOURCE_ID] != source_id) return fail() << "source_id " << v[BASIS_SOURCE_ID];
            if (list == 1 && v[BASIS_LOCAL_INDEX] != k)
                return fail() << "local_index " << v[BASIS_LOCAL_INDEX];
            if (list == 2) {
                const int32_t at = v[BASIS_LOCAL_INDEX];
                if (at < 1 || at > c.count(r, 1))
                    return fail() << "local_index " << at << " names no list_1 row";
                const row_values first = c.row(r, 1, at);
                if (first[BASIS_EDGE] != v[BASIS_EDGE] ||
                    std::minmax(first[BASIS_TRI_PLUS], first[BASIS_TRI_MINUS]) !=
                        std::minmax(v[BASIS_TRI_PLUS], v[BASIS_TRI_MINUS]) ||
                    first[BASIS_GLOBAL_INDEX] + 1 != v[BASIS_GLOBAL_INDEX])
                    return fail() << "does not pair with list_1 row " << at;
            }
            numbers.insert(v[BASIS_GLOBAL_INDEX]);
        }
    }
    const int32_t m = c.set().basis_total - first_number;
    if (m < 0) return testing::AssertionFailure() << "basis_total went down";
    if (numbers.size() != static_cast<std::size_t>(m) ||
        (m > 0 && (*numbers.begin() != first_number + 1 || *numbers.rbegin() != first_number + m)))
        return testing::AssertionFailure() << "the global numbers handed out are not N+1..N+m, each on a row";
    return testing::AssertionSuccess();
}

void count_edge(caller_records &c, int32_t edge) {
    if (c.edge(edge, 0) == 2) KESTROM_2_0(&edge, &c.mesh, &c.set());
    else KESTROM_3_0(&edge, &c.mesh, &c.set());
}

void fill_edge(caller_records &c, int32_t edge, int32_t source_id) {
    if (c.edge(edge, 0) == 2) KESTROM_2(&edge, &c.mesh, &c.set(), &source_id, c.seen.data(), c.seq.data());
    else KESTROM_3(&edge, &c.mesh, &c.set(), &source_id, c.seen.data(), c.seq.data());
}

void generate(caller_records &c, const generated_mesh &g, int max_n, std::mt19937 &rng) {
    const layout &l = c.shape();
    auto pick = [&](std::initializer_list<int32_t> values) {
        std::uniform_int_distribution<std::size_t> d(0, values.size() - 1);
        return *(values.begin() + d(rng));
    };
    const int32_t first_region = static_cast<int32_t>(std::max<int64_t>(0, l.region_lower));
    std::uniform_int_distribution<int32_t> region(first_region, g.last_region);
    for (int t = 0; t < g.triangles; ++t)
        c.tri(l.triangle_lower + t) = {pick({1, 2, 3}),
                                       region(rng),
                                       pick({0, 1, 2, 3, 4, 5}) == 0 ? first_region : region(rng),
                                       pick({0, 1, 1, 1, 3, 2, -1}),
                                       pick({1, 1, 1, 0, 2}),
                                       pick({1, 1, 1, 0, -1})};
    std::uniform_int_distribution<int> count(2, max_n);
    std::uniform_int_distribution<int32_t> tri(0, g.triangles - 1);
    for (int e = 0; e < g.edges; ++e) {
        const int64_t edge = l.edge_lower + e;
        const int n = count(rng);
        c.edge(edge, 0) = n;
        c.edge(edge, 1) = 1000 + e;
        c.edge(edge, 2) = 2000 + e;
        std::set<int32_t> used;
        for (int k = 1; k <= n; ++k) {
            int32_t t;
            do t = static_cast<int32_t>(l.triangle_lower) + tri(rng);
            while (!used.insert(t).second);
            c.edge(edge, 2 * k + 1) = t;
            c.edge(edge, 2 * k + 2) = 5000 + t;
        }
    }
}

}  // namespace kestrom_test
