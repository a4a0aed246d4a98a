// The reader: the helper program that runs Gmsh for the preparation. The
// kestrom program and the preparation library start it with posix_spawn,
// never a bare fork, so that nothing in it depends on the state of the
// caller's other threads (a lock held by one of them in the allocator would
// otherwise hang it). Gmsh's reader and mesher can die of a signal on a
// damaged file or an unlucky model; here that ends this process, and the
// caller gets an error, not a crash. Every Gmsh call of the preparation is
// in this file.
#include "fresh_pages.hpp"
#include "kestrom/prep.hpp"
#include "mesher_random.hpp"
#include "model_pipe.hpp"
#include "reader_sandbox.hpp"
#include "words/words.hpp"

#include <gmsh.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrom::prep {

namespace {

enum class input_kind { mesh, model };

std::string last_gmsh_error() {
    std::string error;
    try {
        gmsh::logger::getLastError(error);
    } catch (...) {
    }
    return error;
}

// Gmsh's own words for the failure, or a plain one when it gave none.
std::string gmsh_words(const std::string &fallback) {
    const std::string error = last_gmsh_error();
    return error.empty() ? fallback : error;
}

// Runs read with Gmsh's messages held instead of printed, then prints its
// warnings as Gmsh would and leaves out its errors: the model_error that a
// failed read becomes carries their words, in one line of the program's.
// Output kept for the caller (not shown) keeps the errors too.
// A part of a model meshed in parts other than the first shows nothing: the
// first shows what every part would.
template <class Read>
void with_errors_held(const Read &read, bool keep_errors, bool shown) {
    gmsh::option::setNumber("General.Terminal", 0);
    gmsh::logger::start();
    auto replay = [keep_errors, shown] {
        std::vector<std::string> held;
        try {
            gmsh::logger::get(held);
            gmsh::logger::stop();
        } catch (...) {
        }
        // Held lines read "Warning: ..."; Gmsh prints "Warning : ...".
        for (const std::string &line : held) {
            const std::size_t colon = line.find(": ");
            if (colon == std::string::npos) continue;
            const std::string kind = line.substr(0, colon);
            if (shown && (kind == "Warning" || (keep_errors && kind == "Error")))
                std::fprintf(stdout, "%s : %s\n", kind.c_str(), line.c_str() + colon + 2);
        }
        std::fflush(stdout);
        gmsh::option::setNumber("General.Terminal", shown ? 1 : 0);
    };
    try {
        read();
    } catch (...) {
        replay();
        throw;
    }
    replay();
}

// The solids and the sheets bounding no solid of the model Gmsh holds.
gmsh::vectorpair cad_pieces() {
    gmsh::vectorpair pieces, surfaces;
    gmsh::model::getEntities(pieces, 3);
    gmsh::model::getEntities(surfaces, 2);
    for (const auto &entity : surfaces) {
        std::vector<int> up, down;
        gmsh::model::getAdjacencies(2, entity.second, up, down);
        if (up.empty()) pieces.push_back(entity);
    }
    return pieces;
}

std::vector<int32_t> physical_tags_of(int dim, int tag) {
    std::vector<int> tags;
    gmsh::model::getPhysicalGroupsForEntity(dim, tag, tags);
    return {tags.begin(), tags.end()};
}

// What the child is doing, for the last word of a child that Gmsh ends by
// an exception no caller can catch (one thrown where C++ allows none).
struct child_state {
    pipe_writer *out = nullptr;
    std::string path;
    child_stage stage = child_stage::reading;
};
child_state child_now;

void enter(pipe_writer &out, child_stage stage) {
    child_now.stage = stage;
    out.stage(stage);
}

// A mesh that Gmsh has partitioned (gmsh -part, in one file or split in a
// file per part) holds its triangles on the parts' own surface entities,
// which bound no volume: read as it is, it would give other sides and lists
// than the mesh before the partition, so it is refused.
void refuse_partitioned(const std::string &path) {
    gmsh::vectorpair surfaces;
    gmsh::model::getEntities(surfaces, 2);
    for (const auto &[dim, tag] : surfaces) {
        std::vector<int> parts;
        gmsh::model::getPartitions(dim, tag, parts);
        if (!parts.empty())
            throw model_error(path + " is a mesh that Gmsh has partitioned (surface " + std::to_string(tag) +
                              " is in part " + std::to_string(parts[0]) +
                              "): kestrom reads a mesh only before it is partitioned");
    }
}

// The partition's own surfaces under each surface of the model, by the
// model surface's tag, in a part file that must hold partition (from 1) of
// a mesh split in a file per part: the model's own entities whole, the
// partition's surfaces each under one of them.
std::map<int, std::vector<int>> partition_surfaces(const std::string &path, int partition) {
    gmsh::vectorpair surfaces;
    gmsh::model::getEntities(surfaces, 2);
    std::map<int, std::vector<int>> under;
    bool any = false;
    for (const auto &[dim, tag] : surfaces) {
        std::vector<int> parts;
        gmsh::model::getPartitions(dim, tag, parts);
        if (parts.empty()) {
            under[tag];
            continue;
        }
        int parent_dim = -1, parent_tag = -1;
        gmsh::model::getParent(dim, tag, parent_dim, parent_tag);
        if (parent_dim != 2)
            throw model_error(path + ": surface " + std::to_string(tag) + " of partition " +
                              std::to_string(parts[0]) + " lies on no surface of the model");
        std::vector<int> types;
        gmsh::model::mesh::getElementTypes(types, 2, tag);
        if (!types.empty() && (parts.size() != 1 || parts[0] != partition))
            throw model_error(path + " holds the triangles of partition " + std::to_string(parts[0]) +
                              ", not those of partition " + std::to_string(partition) +
                              ": each rank reads the file of its own part, rank k part k + 1");
        under[parent_tag].push_back(tag);
        any = true;
    }
    if (!any)
        throw model_error(path + " is not a part of a partitioned mesh: give the files part_1.msh ... "
                          "that gmsh -part P -part_split writes");
    return under;
}

std::string mesh_failure(const std::string &path) {
    return "Gmsh cannot mesh " + path + ": " + gmsh_words("unknown error");
}

// Gmsh's mesh generation up to dimension dim; a failure is the model's.
void generate(int dim, const std::string &path) {
    try {
        gmsh::model::mesh::generate(dim);
    } catch (...) {
        throw model_error(mesh_failure(path));
    }
}

// The 3-node triangles of surface s, their node tags in Gmsh's order; a
// surface meshed with anything else is refused.
std::vector<std::size_t> triangles_of(int s, const std::string &path) {
    std::vector<int> types;
    gmsh::model::mesh::getElementTypes(types, 2, s);
    for (int type : types) {
        if (type == 2) continue;
        std::string name;
        int dim, order, nodes, primary;
        std::vector<double> local;
        gmsh::model::mesh::getElementProperties(type, name, dim, order, nodes, local, primary);
        if (name.rfind("Quadr", 0) == 0)
            throw model_error("surface " + std::to_string(s) + " of " + path +
                              " is meshed with quadrangles: kestrom needs triangles (mesh "
                              "it without recombination)");
        throw model_error("surface " + std::to_string(s) + " of " + path + " has elements of type " + name +
                          ": kestrom takes only 3-node triangles");
    }
    std::vector<std::size_t> elements, nodes;
    gmsh::model::mesh::getElementsByType(2, elements, nodes, s);
    return nodes;
}

// The model's surfaces, by tag.
std::vector<int> surface_tags() {
    gmsh::vectorpair surfaces;
    gmsh::model::getEntities(surfaces, 2);
    std::vector<int> tags;
    for (const auto &entity : surfaces) tags.push_back(entity.second);
    std::sort(tags.begin(), tags.end());
    return tags;
}

// The physical groups of surfaces and volumes.
std::vector<physical_group> physical_groups() {
    std::vector<physical_group> out;
    gmsh::vectorpair groups;
    gmsh::model::getPhysicalGroups(groups);
    for (const auto &[dim, tag] : groups) {
        if (dim < 2) continue;
        std::string name;
        gmsh::model::getPhysicalName(dim, tag, name);
        out.push_back({dim, tag, name});
    }
    return out;
}

// The model's volumes, by tag, with their groups and bounding surfaces (a
// partitioned mesh's partitions of volumes are not the model's).
std::vector<volume_entity> model_volumes() {
    std::vector<volume_entity> out;
    gmsh::vectorpair volumes;
    gmsh::model::getEntities(volumes, 3);
    std::sort(volumes.begin(), volumes.end());
    for (const auto &entity : volumes) {
        std::vector<int> parts;
        gmsh::model::getPartitions(3, entity.second, parts);
        if (!parts.empty()) continue;
        std::vector<int> up, down;
        gmsh::model::getAdjacencies(3, entity.second, up, down);
        for (int &s : down) s = std::abs(s);
        out.push_back({entity.second, physical_tags_of(3, entity.second), {down.begin(), down.end()}});
    }
    return out;
}

// Gmsh's counts of the model's nodes and triangles, then its nodes: the
// parent sizes its arrays once from the counts, and maps their pages while
// Gmsh copies the nodes out.
void send_nodes(pipe_writer &out) {
    double nodes = 0, triangles = 0;
    gmsh::option::getNumber("Mesh.NbNodes", nodes);
    gmsh::option::getNumber("Mesh.NbTriangles", triangles);
    out.totals(static_cast<int64_t>(nodes), static_cast<int64_t>(triangles));
    // Gmsh appends node by node: room for all at once, its pages
    // mapped on several threads, spares the copies of a growing vector
    // and the faults of its one thread.
    std::vector<std::size_t> tags;
    std::vector<double> xyz, parametric;
    if (nodes > 0) {
        tags.reserve(static_cast<std::size_t>(nodes));
        xyz.reserve(3 * static_cast<std::size_t>(nodes));
        map_pages({room_of(tags), room_of(xyz)});
    }
    gmsh::model::mesh::getNodes(tags, xyz, parametric, -1, -1, false, false);
    out.nodes(std::move(tags), std::move(xyz));
}

// The triangles of a part file, on the model's surfaces in ascending order
// of element tag, each surface's with their element tags; and the model's
// surfaces and volumes (the partition's own ones are not the model's). The
// curves are left out: the partition's own hold their nodes.
void collect_part(const std::string &path, int partition, pipe_writer &out) {
    model m;
    send_nodes(out);
    m.physical_groups = physical_groups();
    for (const auto &[s, pieces] : partition_surfaces(path, partition)) {
        m.surfaces.push_back({s, physical_tags_of(2, s)});
        std::vector<std::pair<std::size_t, std::array<std::size_t, 3>>> by_tag;
        for (const int piece : pieces) {
            (void)triangles_of(piece, path);
            std::vector<std::size_t> elements, nodes;
            gmsh::model::mesh::getElementsByType(2, elements, nodes, piece);
            for (std::size_t i = 0; i < elements.size(); ++i)
                by_tag.push_back({elements[i], {nodes[3 * i], nodes[3 * i + 1], nodes[3 * i + 2]}});
        }
        if (by_tag.empty()) continue;
        std::sort(by_tag.begin(), by_tag.end());
        std::vector<std::size_t> elements, nodes;
        for (const auto &[element, corners] : by_tag) {
            elements.push_back(element);
            nodes.insert(nodes.end(), corners.begin(), corners.end());
        }
        out.triangles(s, std::move(nodes));
        out.triangle_tags(s, elements);
    }
    m.volumes = model_volumes();
    out.saving(true);
    out.entities(m);
}

// Asks Gmsh for everything the sides and the edge table need: with whole,
// the nodes and each surface's triangles, handed over as soon as Gmsh gives
// them; then the groups, volumes, surfaces and curves, and whether a .msh
// saved of the model keeps every surface (Mesh.SaveAll).
void collect(const std::string &path, int msh_major, pipe_writer &out, bool whole) {
    model m;
    if (whole) send_nodes(out);

    m.physical_groups = physical_groups();

    for (const int s : surface_tags()) {
        m.surfaces.push_back({s, physical_tags_of(2, s)});
        if (!whole) continue;
        std::vector<std::size_t> nodes = triangles_of(s, path);
        if (!nodes.empty()) out.triangles(s, std::move(nodes));
    }

    m.volumes = model_volumes();
    // An old format keeps no topology: a surface mesh carries no volumes,
    // a volume mesh volumes without their bounding surfaces. Either way the
    // regions are lost, which is not the same as a model without volumes.
    if (msh_major > 0 && msh_major < 4) {
        bool bounded = false;
        for (const volume_entity &v : m.volumes) bounded = bounded || !v.surfaces.empty();
        m.volumes_stored = bounded;
    }

    gmsh::vectorpair curves;
    gmsh::model::getEntities(curves, 1);
    std::sort(curves.begin(), curves.end());
    for (const auto &entity : curves) {
        std::vector<int> up, down;
        gmsh::model::getAdjacencies(1, entity.second, up, down);
        if (up.size() < 2) continue;
        curve_entity c{entity.second, {up.begin(), up.end()}, {}, {}};
        std::vector<std::size_t> tags;
        std::vector<double> xyz, parametric;
        gmsh::model::mesh::getNodes(tags, xyz, parametric, 1, entity.second, false, false);
        c.nodes.assign(tags.begin(), tags.end());
        for (int p : down) {
            gmsh::model::mesh::getNodes(tags, xyz, parametric, 0, std::abs(p), false, false);
            c.end_nodes.insert(c.end_nodes.end(), tags.begin(), tags.end());
        }
        m.curves.push_back(std::move(c));
    }
    double save_all = 0;
    gmsh::option::getNumber("Mesh.SaveAll", save_all);
    out.saving(save_all != 0);
    // The entities are the last record: the parent takes them as the end
    // and goes on without waiting for this process to end, so whatever
    // Gmsh printed is out before them.
    std::fflush(stdout);
    std::fflush(stderr);
    out.entities(m);
}

// The draws of rand() with which the 2D mesher starts on surface s, when it
// meshes it unstructured: two for each node of its boundary as the mesher
// walks it, curve by curve (a seam twice, a curve shrunk to a point once,
// each curve's nodes with one of its ends), and for each node embedded in
// the surface.
int64_t starting_draws(int s) {
    std::vector<std::size_t> tags;
    std::vector<double> xyz, parametric;
    int64_t nodes = 0;
    gmsh::vectorpair boundary;
    gmsh::model::getBoundary({{2, s}}, boundary, false, true, false);
    for (const auto &curve : boundary) {
        gmsh::model::mesh::getNodes(tags, xyz, parametric, 1, std::abs(curve.second), false, false);
        nodes += static_cast<int64_t>(tags.size()) + 1;
    }
    gmsh::vectorpair embedded;
    gmsh::model::mesh::getEmbedded(2, s, embedded);
    std::vector<std::size_t> inside;
    for (const auto &[dim, tag] : embedded) {
        gmsh::model::mesh::getNodes(tags, xyz, parametric, dim, tag, true, false);
        inside.insert(inside.end(), tags.begin(), tags.end());
    }
    std::sort(inside.begin(), inside.end());
    nodes += std::unique(inside.begin(), inside.end()) - inside.begin();
    return 2 * nodes;
}

// Why the model cannot be meshed surface by surface to the mesh of one
// thread, "" when it can: a periodic surface takes its master's mesh. (So
// does the top of an extrusion its source's: that one is found when it
// gets no mesh alone.)
std::string whole_only(const std::vector<int> &surfaces) {
    for (const int s : surfaces) {
        int master = s;
        std::vector<std::size_t> nodes, master_nodes;
        std::vector<double> transform;
        gmsh::model::mesh::getPeriodicNodes(2, s, master, nodes, master_nodes, transform);
        if (master != s)
            return "surface " + std::to_string(s) + " is periodic with surface " + std::to_string(master);
    }
    return "";
}

// Whether any entity is in a physical group, and the nodes that the
// elements of grouped points and curves use, for the parent to number the
// nodes as Gmsh does.
void send_grouped_nodes(pipe_writer &out) {
    gmsh::vectorpair entities;
    gmsh::model::getEntities(entities);
    bool any_group = false;
    std::vector<std::size_t> tags, all, inner;
    std::vector<double> xyz, parametric;
    for (const auto &[dim, tag] : entities) {
        if (physical_tags_of(dim, tag).empty()) continue;
        any_group = true;
        if (dim > 1) continue;
        gmsh::model::mesh::getNodes(inner, xyz, parametric, dim, tag, true, false);
        all.insert(all.end(), inner.begin(), inner.end());
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    out.grouped_nodes(any_group, all);
}

// This reader's share of the model meshed in parts: after the curves,
// deterministic and cheap, are meshed here as in every part, the surfaces
// are shared out by their boundaries' sizes (the same way in every part),
// and each of this part's surfaces is meshed alone, with the random draws
// of every surface before it passed over, so that it gets the mesh that one
// thread meshing all of them in order gives it. Each goes to the parent with
// its own nodes numbered after the curves' (which keep the numbers of a
// whole run). Part 0 also hands over the curves' nodes and, at the end, the
// model's entities. Where the draws do not come out as reckoned, or the
// model has what couples its surfaces' meshes, the parent is told to mesh
// it whole on one thread.
void mesh_part(const reader_request &request, pipe_writer &out) {
    std::vector<std::size_t> boundary_tags;
    std::vector<double> xyz, parametric;
    // A model that comes meshed (a .geo with Mesh 2, or a merged mesh) is
    // meshed again whole, as one reader does.
    gmsh::model::mesh::getNodes(boundary_tags, xyz, parametric, 2, -1, false, false);
    if (!boundary_tags.empty())
        return out.message(pipe_record::whole_only, "it comes with a mesh of its surfaces");
    // The curves' nodes keep the numbers that a whole run gives them.
    gmsh::option::setNumber("Mesh.Renumber", 0);
    generate(1, request.path);
    gmsh::model::mesh::getNodes(boundary_tags, xyz, parametric, -1, -1, false, false);
    const std::size_t boundary_nodes = boundary_tags.size();
    for (std::size_t i = 0; i < boundary_nodes; ++i)
        if (boundary_tags[i] != i + 1)
            return out.message(pipe_record::whole_only, "the curves' nodes are not numbered 1, 2, ...");
    const std::vector<int> surfaces = surface_tags();
    if (const std::string why = whole_only(surfaces); !why.empty())
        return out.message(pipe_record::whole_only, why);
    const std::size_t count = surfaces.size();
    // A structured surface (transfinite, extruded) draws nothing. Which
    // surfaces are is found by meshing each with the boundary's
    // triangulation alone (Mesh.Algorithm 3), cheap, and seeing whether it
    // draws at all; the draws themselves are reckoned from the boundary, as
    // the short mesher may take a surface twice.
    gmsh::option::setNumber("Mesh.MeshOnlyVisible", 1);
    gmsh::vectorpair all;
    gmsh::model::getEntities(all, 2);
    gmsh::model::setVisibility(all, 0, false);
    double algorithm = 6;
    gmsh::option::getNumber("Mesh.Algorithm", algorithm);
    gmsh::option::setNumber("Mesh.Algorithm", 3);
    gmsh::option::setNumber("General.Terminal", 0);
    std::vector<int64_t> reach(count), draws(count), first_draw(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const int s = surfaces[i];
        reach[i] = starting_draws(s);
        const int64_t before = mesher_random::draws();
        gmsh::model::setVisibility({{2, s}}, 1, true);
        try {
            gmsh::model::mesh::generate(2);
        } catch (...) {
        }
        gmsh::model::setVisibility({{2, s}}, 0, false);
        // A surface that gets no mesh alone takes it from another (the top
        // of an extrusion copies its source's).
        std::vector<int> types;
        gmsh::model::mesh::getElementTypes(types, 2, s);
        gmsh::model::mesh::clear({{2, s}});
        if (types.empty())
            return out.message(pipe_record::whole_only, "surface " + std::to_string(s) + " gets no mesh alone");
        draws[i] = mesher_random::draws() == before ? 0 : reach[i];
        first_draw[i + 1] = first_draw[i] + draws[i];
    }
    gmsh::option::setNumber("Mesh.Algorithm", algorithm);
    // Largest first, each to the part with the least so far: a surface's
    // work grows as the square of its boundary's nodes.
    std::vector<std::size_t> by_size(count);
    for (std::size_t i = 0; i < count; ++i) by_size[i] = i;
    auto work = [&](std::size_t i) { return reach[i] * reach[i]; };
    std::stable_sort(by_size.begin(), by_size.end(), [&](std::size_t a, std::size_t b) { return work(a) > work(b); });
    // A model too small for its parts to pay for their start (each reads
    // the model) is meshed by the first part alone: a square face of n x n
    // squares has 8n boundary draws and 2n^2 triangles.
    int64_t triangles = 0;
    for (std::size_t i = 0; i < count; ++i) triangles += work(i) / 32;
    const bool in_parts = triangles >= request.least_triangles_in_parts;
    const int parts = in_parts ? request.parts : 1;
    std::vector<int64_t> load(static_cast<std::size_t>(parts), 0);
    std::vector<bool> mine(count, false);
    for (const std::size_t i : by_size) {
        const auto least = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        load[least] += work(i);
        mine[i] = static_cast<int>(least) == request.part;
    }
    if (request.part == 0) {
        out.surface_count(static_cast<int64_t>(count), in_parts);
        out.nodes(boundary_tags, xyz);
        send_grouped_nodes(out);
    }

    // Each part shows the warnings of its own surfaces; those of reading
    // the model and meshing the curves, the same in every part, only the
    // first part shows.
    gmsh::option::setNumber("General.Terminal", 1);
    int64_t done = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!mine[i]) continue;
        const int s = surfaces[i];
        gmsh::model::setVisibility({{2, s}}, 1, true);
        mesher_random::pass_over_after_reset(first_draw[i]);
        const int64_t before = mesher_random::draws();
        generate(2, request.path);
        gmsh::model::setVisibility({{2, s}}, 0, false);
        if (mesher_random::draws() - before != draws[i])
            return out.message(pipe_record::whole_only,
                               "surface " + std::to_string(s) + " took " +
                                   std::to_string(mesher_random::draws() - before) + " random draws, not " +
                                   std::to_string(draws[i]));
        std::vector<std::size_t> inner;
        gmsh::model::mesh::getNodes(inner, xyz, parametric, 2, s, false, false);
        std::vector<std::size_t> nodes = triangles_of(s, request.path);
        if (nodes.empty())
            return out.message(pipe_record::whole_only, "surface " + std::to_string(s) + " gets no mesh alone");
        // The surface's own nodes numbered after the curves', in Gmsh's order.
        std::unordered_map<std::size_t, std::size_t> own;
        own.reserve(inner.size());
        for (std::size_t k = 0; k < inner.size(); ++k) own.emplace(inner[k], boundary_nodes + 1 + k);
        for (std::size_t &tag : nodes) {
            if (tag <= boundary_nodes) continue;
            const auto found = own.find(tag);
            if (found == own.end())
                return out.message(pipe_record::whole_only,
                                   "a triangle of surface " + std::to_string(s) + " has a node of another surface");
            tag = found->second;
        }
        out.surface_mesh(s, xyz, std::move(nodes));
        // What is handed over need not stay: the part holds one surface's
        // mesh at a time.
        gmsh::model::mesh::clear({{2, s}});
        out.progress(++done, static_cast<int64_t>(count));
    }
    // Every surface's mesh is gone again: what is left is the curves'.
    std::vector<std::size_t> left;
    gmsh::model::mesh::getNodes(left, xyz, parametric, -1, -1, false, false);
    if (left.size() != boundary_nodes)
        return out.message(pipe_record::whole_only, "the mesher changed the curves' meshes");
    if (request.part == 0) {
        enter(out, child_stage::collecting);
        collect(request.path, request.msh_major, out, false);
    }
}

// In place of the runtime's "terminate called after throwing" line: the
// exception's words go to the parent as the one failure message.
[[noreturn]] void hand_over_terminate() {
    std::string words;
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &x) {
            words = x.what();
        } catch (const std::string &x) {
            words = x;
        } catch (const char *x) {
            words = x;
        } catch (...) {
        }
    }
    if (words.empty()) words = gmsh_words("unknown error");
    const bool meshing = child_now.stage == child_stage::meshing;
    try {
        if (child_now.out)
            child_now.out->message(
                pipe_record::failure,
                std::string(meshing ? "Gmsh's mesher failed on " : "Gmsh failed reading ") + child_now.path +
                    ": " + words + (meshing ? " (the model cannot be meshed with these settings)" : ""));
    } catch (...) {
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(1);
}

bool is_geo(const reader_request &request) { return !request.mesh && request.cad_format.empty(); }

// The mesher's progress, for as long as it lives: Gmsh's standard output
// goes into a pipe that a thread reads, counting the "Meshing surface" lines
// into progress records for the parent and passing every line that is not
// information (warnings, errors) on to where the output went before.
class mesh_progress {
public:
    mesh_progress(pipe_writer &out, int64_t surfaces) : out_(out), surfaces_(surfaces) {
        int fds[2];
        std::fflush(stdout);
        saved_ = ::dup(1);
        if (saved_ < 0 || ::pipe(fds) != 0) {
            if (saved_ >= 0) ::close(saved_);
            saved_ = -1;
            return;  // no progress, the meshing as before
        }
        ::dup2(fds[1], 1);
        ::close(fds[1]);
        read_end_ = fds[0];
        // Gmsh names each surface as it takes it up at the verbosity of
        // its information lines, which the thread holds back.
        gmsh::option::setNumber("General.Verbosity", 4);
        reader_ = std::thread([this] { read(); });
    }
    ~mesh_progress() {
        if (saved_ < 0) return;
        gmsh::option::setNumber("General.Verbosity", 2);
        std::fflush(stdout);
        ::dup2(saved_, 1);  // the pipe's last write end closes: the thread sees its end
        ::close(saved_);
        reader_.join();
        ::close(read_end_);
    }
    mesh_progress(const mesh_progress &) = delete;
    mesh_progress &operator=(const mesh_progress &) = delete;

private:
    void read() {
        std::string line;
        char buffer[4096];
        int64_t begun = 0;
        for (;;) {
            const ssize_t n = ::read(read_end_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                line += buffer[i];
                if (buffer[i] != '\n') continue;
                if (line.rfind("Info", 0) != 0) {
                    write_all(line);
                } else if (line.find("Meshing surface ") != std::string::npos) {
                    try {
                        out_.progress(++begun, surfaces_);
                    } catch (...) {
                    }
                }
                line.clear();
            }
        }
        if (!line.empty() && line.rfind("Info", 0) != 0) write_all(line);
    }
    void write_all(const std::string &text) const {
        const char *p = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(saved_, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    pipe_writer &out_;
    int64_t surfaces_;
    int saved_ = -1, read_end_ = -1;
    std::thread reader_;
};

// The sandbox, or for a .geo where none can be set up, the refusal of one
// that would run a program or write a file. Returns whether the reader is
// sandboxed.
bool confine(const reader_request &request) {
    if (request.trust_geo) return false;
    const confinement done = confine_reader();
    if (done.confined() || !is_geo(request)) return done.confined();
    const std::string command = geo_command_that_writes(request.path);
    if (!command.empty())
        throw model_error(request.path + " uses " + command +
                          ", which runs a program or writes a file, and the reader cannot be sandboxed "
                          "on this machine (" +
                          done.why_not + "): read it only if you trust it, with " +
                          message::named(option::trust_geo));
    return false;
}

// Gmsh's words for a .geo it could not read, and when the sandbox is what
// stopped it, the command that needed more.
message geo_failure(const reader_request &request, bool sandboxed) {
    message words = "Gmsh cannot read " + request.path + ": " + gmsh_words("unknown error");
    if (!sandboxed || !is_geo(request)) return words;
    const std::string command = geo_command_that_writes(request.path);
    if (!command.empty())
        words += " (" + request.path + " uses " + command +
                 ", which runs a program or writes a file, and the reader is sandboxed: read it with " +
                 message::named(option::trust_geo) + " only if you trust it)";
    return words;
}

// The child's whole work: read (and mesh), collect, hand over.
void run_child(const reader_request &request, pipe_writer &out) {
    const std::string &path = request.path;
    const input_kind kind = request.mesh ? input_kind::mesh : input_kind::model;
    const std::string &cad_format = request.cad_format;
    try {
        const bool sandboxed = confine(request);
        gmsh::initialize(0, nullptr, false);
        // Gmsh prints to standard output, which the child has pointed at
        // standard error; only warnings and errors are worth showing.
        const bool shown = request.part == 0;
        gmsh::option::setNumber("General.Terminal", shown ? 1 : 0);
        gmsh::option::setNumber("General.Verbosity", 2);
        enter(out, child_stage::reading);
        try {
            if (!cad_format.empty()) {
                // A CAD file holds each solid whole: two touching solids
                // come with a copy each of the face between them, and a
                // solid inside another with two copies of its boundary.
                // Fragmenting everything makes them share one surface, so
                // that the regions on its sides are seen. The format is
                // given, as Gmsh picks a reader by the exact extension.
                gmsh::vectorpair imported;
                gmsh::model::occ::importShapes(path, imported, false, cad_format);
                gmsh::model::occ::synchronize();
                // Every solid and free sheet against all the others; a
                // single piece has nothing to share (and Gmsh fails on it).
                const gmsh::vectorpair pieces = cad_pieces();
                if (pieces.size() > 1) {
                    try {
                        gmsh::vectorpair fragments;
                        std::vector<gmsh::vectorpair> from;
                        gmsh::model::occ::fragment({pieces[0]}, {pieces.begin() + 1, pieces.end()}, fragments,
                                                   from);
                        gmsh::model::occ::synchronize();
                    } catch (...) {
                        if (shown)
                            out.message(
                            pipe_record::note,
                            "Gmsh could not fragment " + path + " (" + gmsh_words("unknown error") +
                                "): touching solids in it keep their own copies of the faces between them");
                    }
                }
            } else {
                with_errors_held([&] { gmsh::open(path); }, request.output_kept, shown);
            }
        } catch (...) {
            throw model_error(geo_failure(request, sandboxed));
        }
        if (kind == input_kind::mesh && !last_gmsh_error().empty())
            throw model_error("Gmsh cannot read " + path + ": " + last_gmsh_error());
        if (request.partition > 0) {
            enter(out, child_stage::collecting);
            return collect_part(path, request.partition, out);
        }
        if (kind == input_kind::mesh) refuse_partitioned(path);
        if (kind == input_kind::model) {
            if (request.mesh_size > 0) {
                gmsh::option::setNumber("Mesh.MeshSizeMin", request.mesh_size);
                gmsh::option::setNumber("Mesh.MeshSizeMax", request.mesh_size);
            }
            // Gmsh's own threads draw the mesher's random numbers in the
            // order they reach them, and the mesh then changes from run to
            // run: a model is meshed on one thread, or in parts, each on
            // one thread.
            gmsh::option::setNumber("General.NumThreads", 1);
            gmsh::option::setNumber("Mesh.MaxNumThreads2D", 1);
            enter(out, child_stage::meshing);
            if (request.parts > 0) return mesh_part(request, out);
            try {
                gmsh::vectorpair surfaces;
                gmsh::model::getEntities(surfaces, 2);
                const mesh_progress progress(out, static_cast<int64_t>(surfaces.size()));
                gmsh::model::mesh::generate(2);
            } catch (...) {
                throw model_error(mesh_failure(path));
            }
        }
        enter(out, child_stage::collecting);
        collect(path, request.msh_major, out, true);
    } catch (const model_error &e) {
        out.message(pipe_record::failure, e.words());
    } catch (const std::exception &e) {
        out.message(pipe_record::failure, "Gmsh failed on " + path + ": " + e.what());
    } catch (...) {
        out.message(pipe_record::failure, "Gmsh failed on " + path + ": " + gmsh_words("unknown error"));
    }
}
}  // namespace

}  // namespace kestrom::prep

int main(int argc, char **argv) {
    using namespace kestrom::prep;
    reader_request request;
    try {
        request = reader_request::from_arguments({argv + std::min(argc, 1), argv + argc});
    } catch (const std::exception &) {
        std::fprintf(stderr,
                     "kestrom-reader: the helper by which the kestrom program and library run Gmsh; "
                     "they start it, not a user\n");
        return 2;
    }
    // Gone with the caller, whichever way it ends; a caller already gone
    // before this line would never send the signal.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != static_cast<pid_t>(request.parent)) return 1;
    // Only the standard streams and the pipe stay open.
    ::close_range(static_cast<unsigned>(request.pipe_fd) + 1, ~0U, 0);
    ::signal(SIGPIPE, SIG_IGN);
    pipe_writer out(request.pipe_fd);
    child_now = {&out, request.path, child_stage::reading};
    std::set_terminate(hand_over_terminate);
    try {
        run_child(request, out);
    } catch (...) {
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}
