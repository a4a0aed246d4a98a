#include "part_files.hpp"

#include "finite_check.hpp"
#include "global_order.hpp"
#include "mesh_index.hpp"
#include "part_checks.hpp"
#include "part_file.hpp"
#include "sides.hpp"
#include "together.hpp"
#include "triangle_message.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace kestrom::mpi::detail {

namespace {

std::size_t at(int64_t i) { return static_cast<std::size_t>(i); }

// The sides' calls over the ranks, and the ghosts' places: send[k] lists
// the own triangles (numbers of the rank's model, from 0) that went to rank
// k as its ghosts, receive[k] where the ghosts from rank k are, both in the
// order they went.
class rank_exchange : public prep::side_exchange {
public:
    explicit rank_exchange(MPI_Comm comm) : comm_(comm) {}
    std::vector<std::vector<int32_t>> send, receive;

    void step(const std::function<void()> &work) override { together(comm_, work); }
    void reduce(double *v, std::size_t n, op how) override {
        MPI_Allreduce(MPI_IN_PLACE, v, static_cast<int>(n), MPI_DOUBLE, mpi_op(how), comm_);
    }
    void reduce(int64_t *v, std::size_t n, op how) override {
        MPI_Allreduce(MPI_IN_PLACE, v, static_cast<int>(n), MPI_INT64_T, mpi_op(how), comm_);
    }
    void from_owners(std::vector<int32_t> &value) override { to_ghosts(value); }
    std::vector<int64_t> all(const std::vector<int64_t> &v) override {
        std::vector<int> counts;
        return exchange_blocks(comm_, std::vector<std::vector<int64_t>>(send.size(), v), counts);
    }

    // For every ghost g, value[g] set to its owner's value[g].
    template <class T>
    void to_ghosts(std::vector<T> &value) {
        std::vector<std::vector<T>> blocks(send.size());
        for (std::size_t k = 0; k < send.size(); ++k)
            for (int32_t t : send[k]) blocks[k].push_back(value[at(t)]);
        std::vector<int> counts;
        const std::vector<T> got = exchange_blocks(comm_, blocks, counts);
        std::size_t i = 0;
        for (std::size_t k = 0; k < receive.size(); ++k)
            for (int32_t g : receive[k]) value[at(g)] = got[i++];
    }

private:
    static MPI_Op mpi_op(op how) { return how == op::sum ? MPI_SUM : how == op::min ? MPI_MIN : MPI_MAX; }
    MPI_Comm comm_;
};

// For every node of tags (ascending, each once), the other ranks that hold
// it: (tag, rank) pairs, ascending. Each node's holders meet on the rank
// its tag falls to (tag mod the rank count), which tells each of them.
std::vector<std::pair<int64_t, int32_t>> node_holders(MPI_Comm comm, const std::vector<int64_t> &tags,
                                                      int ranks) {
    std::vector<std::vector<int64_t>> blocks(at(ranks));
    for (int64_t tag : tags) blocks[at(tag % ranks)].push_back(tag);
    std::vector<int> from;
    const std::vector<int64_t> got = exchange_blocks(comm, blocks, from);
    std::vector<std::pair<int64_t, int32_t>> held;
    std::size_t i = 0;
    for (int k = 0; k < ranks; ++k)
        for (int j = 0; j < from[at(k)]; ++j) held.push_back({got[i++], k});
    std::sort(held.begin(), held.end());
    std::vector<std::vector<int64_t>> told(at(ranks));
    for (std::size_t a = 0; a < held.size();) {
        std::size_t b = a;
        while (b < held.size() && held[b].first == held[a].first) ++b;
        for (std::size_t x = a; b - a > 1 && x < b; ++x)
            for (std::size_t y = a; y < b; ++y)
                if (x != y) {
                    told[at(held[x].second)].push_back(held[a].first);
                    told[at(held[x].second)].push_back(held[y].second);
                }
        a = b;
    }
    const std::vector<int64_t> back = exchange_blocks(comm, told, from);
    std::vector<std::pair<int64_t, int32_t>> holders;
    for (std::size_t j = 0; j + 1 < back.size(); j += 2)
        holders.push_back({back[j], static_cast<int32_t>(back[j + 1])});
    std::sort(holders.begin(), holders.end());
    return holders;
}

// The x, y, z of every node of m, by tag.
struct node_lookup {
    std::vector<int64_t> tags;  // ascending
    std::vector<std::size_t> index;
    const std::vector<double> *xyz;
    explicit node_lookup(const prep::model &m) : xyz(&m.node_coordinates) {
        std::vector<std::pair<int64_t, std::size_t>> by_tag;
        for (std::size_t i = 0; i < m.node_tags.size(); ++i) by_tag.push_back({m.node_tags[i], i});
        std::sort(by_tag.begin(), by_tag.end());
        for (const auto &[tag, i] : by_tag) {
            tags.push_back(tag);
            index.push_back(i);
        }
    }
    // The node's place in m, or -1.
    int64_t find(int64_t tag) const {
        const auto it = std::lower_bound(tags.begin(), tags.end(), tag);
        return it != tags.end() && *it == tag ? static_cast<int64_t>(index[at(it - tags.begin())]) : -1;
    }
};

// The rank's model: its own triangles (m's) and the ghosts, in ascending
// order of their numbers in the whole mesh; x learns which are which.
prep::model with_ghosts(prep::model &m, const std::vector<int64_t> &numbers, const std::vector<int64_t> &ghosts,
                        const std::vector<int> &ghosts_from, int rank, rank_exchange &x) {
    const std::size_t own = m.triangle_nodes.size(), count = own + ghosts.size() / triangle_message_size;
    // (number, place): own triangles at 0 .. own - 1, the ghosts after.
    std::vector<std::pair<int64_t, std::size_t>> order(count);
    std::vector<int32_t> source(count, rank);
    for (std::size_t i = 0; i < own; ++i) order[i] = {numbers[i], i};
    std::size_t g = own;
    for (std::size_t k = 0; k < ghosts_from.size(); ++k)
        for (int j = 0; j < ghosts_from[k]; ++j, ++g) {
            order[g] = {triangle_message(ghosts, g - own).number(), g};
            source[g] = static_cast<int32_t>(k);
        }
    std::sort(order.begin(), order.end());
    std::vector<int32_t> place(count);
    for (std::size_t i = 0; i < count; ++i) place[order[i].second] = static_cast<int32_t>(i);

    prep::model out;
    out.triangle_nodes.resize(count);
    out.triangle_surface.resize(count);
    x.number.resize(count);
    x.owner.resize(count);
    x.ghost.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = order[i].second;
        x.number[i] = order[i].first;
        x.owner[i] = source[from];
        if (from < own) {
            out.triangle_nodes[i] = m.triangle_nodes[from];
            out.triangle_surface[i] = m.triangle_surface[from];
        } else {
            const triangle_message t(ghosts, from - own);
            out.triangle_surface[i] = t.surface();
            out.triangle_nodes[i] = t.nodes();
            x.ghost[i] = 1;
        }
    }
    for (std::size_t k = 0; k < x.receive.size(); ++k) x.receive[k].clear();
    for (g = own; g < count; ++g) x.receive[at(source[g])].push_back(place[g]);
    for (auto &list : x.send)
        for (int32_t &t : list) t = place[at(t)];

    // The nodes: m's, and the ghosts' that m lacks.
    const node_lookup mine(m);
    const auto extra = nodes_of(ghosts);
    out.node_tags = std::move(m.node_tags);
    out.node_coordinates = std::move(m.node_coordinates);
    for (const auto &[tag, xyz] : extra) {
        if (mine.find(tag) >= 0) continue;
        out.node_tags.push_back(tag);
        out.node_coordinates.insert(out.node_coordinates.end(), xyz.begin(), xyz.end());
    }
    out.physical_groups = std::move(m.physical_groups);
    out.volumes = std::move(m.volumes);
    out.surfaces = std::move(m.surfaces);
    out.source = m.source;
    return out;
}

}  // namespace

bool file_exists(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string part_file_name(const std::string &path, int k) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = has_extension ? path.substr(0, dot) : path;
    return stem + "_" + std::to_string(k) + (has_extension ? path.substr(dot) : std::string());
}

parts_read read_part_files(MPI_Comm comm, const std::string &path, const options &opts,
                           const prep::progress &report) {
    int rank = 0, ranks = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &ranks);
    auto in_callers_terms = [&](const std::function<void()> &work) {
        try {
            work();
        } catch (const prep::model_error &e) {
            if (!opts.name_options) throw;
            throw prep::model_error(opts.name_options(e.words()));
        }
    };

    const std::string mine = part_file_name(path, rank + 1);
    prep::model m;
    std::vector<int64_t> element_tags;
    together(comm, [&] {
        if (!opts.triangle_rank.empty())
            throw std::runtime_error(opts.triangle_rank_words + " cannot be given for a mesh read from its part files: "
                                     "the part files are the split");
        if (opts.start < 0)
            throw prep::model_error("start " + std::to_string(opts.start) +
                                    " is below 0: global basis numbers start at 0 or above");
        if (rank == 0 && file_exists(part_file_name(path, ranks + 1)))
            throw prep::model_error(path + " is split into more parts than the " + std::to_string(ranks) +
                                    " ranks (" + part_file_name(path, ranks + 1) +
                                    " is there): each rank reads one part, so run as many ranks as parts");
        if (!file_exists(mine))
            throw prep::model_error(mine + " is missing: the mesh " + path + " is read from its part files " +
                                    part_file_name(path, 1) + " ... " + part_file_name(path, ranks) +
                                    ", one per rank (gmsh -part " + std::to_string(ranks) + " -part_split)");
        in_callers_terms([&] {
            m = prep::read_part_file(mine, rank + 1, opts.model, rank == 0 ? report : prep::progress{},
                                     element_tags);
        });
        m.source = mine;
        // Before any step reads the coordinates or looks up a node: as the
        // preparation checks them first.
        in_callers_terms([&] {
            prep::check_finite_nodes(m);
            prep::sort_nodes(m);
        });
    });

    // The whole mesh's numbers of the own triangles: by surface, then by
    // element tag, as one reader of the whole mesh takes them.
    std::vector<order_key> keys(m.triangle_nodes.size());
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = {m.triangle_surface[i], element_tags[i]};
    element_tags = {};
    std::vector<int64_t> numbers = global_positions(comm, keys);
    for (int64_t &n : numbers) ++n;
    keys = {};

    check_surfaces_across_ranks(comm, m, numbers);

    // Every own triangle to each rank that holds both nodes of one of its
    // edges: that rank may hold a triangle across the edge.
    rank_exchange x(comm);
    x.part = rank;
    x.send.assign(at(ranks), {});
    x.receive.assign(at(ranks), {});
    std::vector<int> ghosts_from;
    std::vector<int64_t> ghosts;
    {
        std::vector<int64_t> used;
        for (const auto &t : m.triangle_nodes) used.insert(used.end(), t.begin(), t.end());
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        const auto holders = node_holders(comm, used, ranks);
        // The other ranks that hold a node: a run of holders.
        auto held_by = [&](int64_t tag) {
            const auto first = std::lower_bound(holders.begin(), holders.end(), std::make_pair(tag, int32_t{-1}));
            auto last = first;
            while (last != holders.end() && last->first == tag) ++last;
            return std::make_pair(first, last);
        };
        const node_lookup nodes(m);
        std::vector<std::vector<int64_t>> blocks(at(ranks));
        std::vector<int32_t> to;
        for (std::size_t i = 0; i < m.triangle_nodes.size(); ++i) {
            const auto &c = m.triangle_nodes[i];
            to.clear();
            for (int k = 0; k < 3; ++k) {
                const auto a = held_by(c[at(k)]);
                if (a.first == a.second) continue;
                const auto b = held_by(c[at((k + 1) % 3)]);
                for (auto i = a.first; i != a.second; ++i)
                    for (auto j = b.first; j != b.second; ++j)
                        if (i->second == j->second) to.push_back(i->second);
            }
            std::sort(to.begin(), to.end());
            to.erase(std::unique(to.begin(), to.end()), to.end());
            for (int32_t r : to) {
                x.send[at(r)].push_back(static_cast<int32_t>(i));
                double xyz[9];
                for (std::size_t k = 0; k < 3; ++k)
                    std::memcpy(&xyz[3 * k], &m.node_coordinates[3 * at(nodes.find(c[k]))], 3 * sizeof(double));
                put_triangle(blocks[at(r)], numbers[i], m.triangle_surface[i], c, xyz);
            }
        }
        ghosts = exchange_blocks(comm, blocks, ghosts_from);
        for (int &count : ghosts_from) count /= static_cast<int>(triangle_message_size);
    }
    prep::model local = with_ghosts(m, numbers, ghosts, ghosts_from, rank, x);
    ghosts = {};
    numbers = {};

    prep::prepared_mesh mesh;
    together(comm, [&] {
        in_callers_terms([&] {
            mesh = prep::prepare_part(std::move(local), opts.model, rank == 0 ? report : prep::progress{}, x);
        });
    });
    x.to_ghosts(mesh.triangles);

    parts_read out;
    out.model_regions = mesh.regions;
    int64_t sizes[3] = {0, 0, 0};  // own triangles, own edges, highest region
    for (const prep::region_info &r : mesh.regions) sizes[2] = std::max<int64_t>(sizes[2], r.region);
    std::vector<int32_t> owner(x.owner.begin(), x.owner.end()), own_edges;
    std::vector<order_key> edge_keys;
    together(comm, [&] {
        for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
            if (x.ghost[t]) continue;
            const mesh_triangle &r = mesh.triangles[t];
            if (r.region_a < 0 || r.region_b < 0)
                throw prep::model_error("a triangle of surface " + std::to_string(r.surface_tag) +
                                        " names a region below 0");
            sizes[0] += 1;
            sizes[2] = std::max<int64_t>({sizes[2], r.region_a, r.region_b});
        }
        // The edges whose lowest-numbered triangle is this rank's: every
        // triangle of such an edge is here.
        const int64_t edges = mesh.edge_count();
        for (int64_t e = 1; e <= edges; ++e) {
            const int32_t *row = &mesh.edges[at((e - 1) * mesh.edge_columns)];
            if (row[EDGE_TRI_COUNT] < 1 || x.ghost[at(row[EDGE_FIRST_TRIANGLE] - 1)]) continue;
            own_edges.push_back(static_cast<int32_t>(e));
            edge_keys.push_back({row[EDGE_NODE_1], row[EDGE_NODE_2]});
        }
        sizes[1] = static_cast<int64_t>(own_edges.size());
    });
    MPI_Allreduce(MPI_IN_PLACE, sizes, 2, MPI_INT64_T, MPI_SUM, comm);
    MPI_Allreduce(MPI_IN_PLACE, sizes + 2, 1, MPI_INT64_T, MPI_MAX, comm);
    out.model_triangles = sizes[0];
    out.model_edges = sizes[1];
    out.regions = static_cast<int32_t>(sizes[2] + 1);
    const std::vector<int64_t> edge_numbers = global_positions(comm, edge_keys);

    std::vector<int32_t> scratch;
    together(comm, [&] {
        out.part = cut_part(mesh, owner, own_edges, rank, scratch);
        for (int32_t &t : out.part.own_triangles) t = static_cast<int32_t>(x.number[at(t - 1)]);
        for (int32_t &t : out.part.triangles) t = static_cast<int32_t>(x.number[at(t - 1)]);
        for (std::size_t i = 0; i < out.part.edges.size(); ++i)
            out.part.edges[i] = static_cast<int32_t>(edge_numbers[i] + 1);
    });
    return out;
}

}  // namespace kestrom::mpi::detail
