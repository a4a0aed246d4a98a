// The parent's side of the read: the reader, the helper program that runs
// Gmsh (gmsh_reader.cpp), is started for the model and its records read
// off the pipe, within the time limit and the triangle limit. Gmsh's reader
// and mesher can die of a signal on a damaged file or an unlucky model, and
// the caller must get an error, not a crash.
#include "kestrom/prep.hpp"
#include "model_pipe.hpp"
#include "msh_scan.hpp"
#include "option_checks.hpp"
#include "part_file.hpp"
#include "reader_process.hpp"
#include "words/words.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace kestrom::prep {

namespace {

enum class input_kind { mesh, model };

std::string extension_of(const std::string &path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The OpenCASCADE reader's name for a CAD file's format, "" for the others.
std::string cad_format_of(const std::string &ext) {
    if (ext == "step" || ext == "stp") return "step";
    if (ext == "brep") return "brep";
    if (ext == "iges" || ext == "igs") return "iges";
    return "";
}

// The file must exist and be readable here, before Gmsh (which only logs a
// missing file) sees it.
void check_file(const std::string &path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        throw model_error("cannot open " + path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw model_error(path + " is a folder, not a model or mesh file");
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) throw model_error("cannot open " + path + ": " + std::strerror(errno));
    std::fclose(f);
    if (st.st_size == 0) throw model_error(path + " is empty");
}

// The MSH format's major version from the file's header, 0 when the header
// does not say.
int msh_version(const std::string &path) {
    char head[64] = {};
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    const std::size_t n = std::fread(head, 1, sizeof head - 1, f);
    std::fclose(f);
    head[n] = 0;
    const char *format = std::strstr(head, "$MeshFormat");
    if (!format) return 0;
    const char *version = format + std::strlen("$MeshFormat");
    while (*version == '\r' || *version == '\n' || *version == ' ') ++version;
    return std::isdigit(static_cast<unsigned char>(*version)) ? *version - '0' : 0;
}

// The child's output from the start of its log, cut after its first
// megabyte: a model can make Gmsh warn without end.
std::string read_log(std::FILE *log) {
    constexpr std::size_t most = std::size_t{1} << 20;
    std::string text(most, '\0');
    std::rewind(log);
    text.resize(std::fread(text.data(), 1, most, log));
    if (text.size() == most) {
        const std::size_t last_line = text.find_last_of('\n');
        if (last_line != std::string::npos) text.erase(last_line + 1);
        else text += '\n';
        text += "(Gmsh's output is cut here, after its first megabyte)\n";
    }
    return text;
}

std::string signal_words(int signal) {
    const char *name = strsignal(signal);
    return "signal " + std::to_string(signal) + (name ? std::string(", ") + name : std::string());
}

// A limit the reader passed: it is ended and the model refused.
struct limit_passed {
    message words;
};

// Gmsh's resident memory beyond what the triangles it holds need, and what
// each takes while the mesher runs (about 750 bytes, measured on a sphere
// of 1.8 million triangles): readers holding more beyond their base, all
// of them together, than the triangle limit's triangles need are making
// more triangles than the limit, and are stopped before the machine runs
// out of memory, even at the default limit.
constexpr int64_t mesher_base_bytes = int64_t{256} << 20;
constexpr int64_t mesher_bytes_per_triangle = 768;

std::string seconds_words(double seconds) {
    std::ostringstream words;
    words << seconds;
    return words.str();
}

std::string stage_words(child_stage stage) {
    return stage == child_stage::meshing      ? "meshing"
           : stage == child_stage::collecting ? "handing over the mesh of"
                                              : "reading";
}

// The triangles of a NASTRAN deck as Gmsh read it, one group per property
// id (the surface tag), named "PID n", in ascending order of the ids.
surface_groups groups_of_surfaces(const model &m, const std::string &path) {
    surface_groups g;
    g.source = path;
    std::vector<std::size_t> order(m.node_tags.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return m.node_tags[a] < m.node_tags[b]; });
    std::vector<int64_t> sorted_tags(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) sorted_tags[i] = m.node_tags[order[i]];
    g.node_coordinates = m.node_coordinates;
    g.triangles.reserve(m.triangle_nodes.size());
    for (std::size_t t = 0; t < m.triangle_nodes.size(); ++t) {
        std::array<int64_t, 3> corners;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto it = std::lower_bound(sorted_tags.begin(), sorted_tags.end(), m.triangle_nodes[t][k]);
            if (it == sorted_tags.end() || *it != m.triangle_nodes[t][k])
                throw model_error(path + ": element " + std::to_string(t + 1) + " of property id " +
                                  std::to_string(m.triangle_surface[t]) + " names grid point " +
                                  std::to_string(m.triangle_nodes[t][k]) + ", which the deck does not hold");
            corners[k] = static_cast<int64_t>(order[static_cast<std::size_t>(it - sorted_tags.begin())]);
        }
        g.triangles.push_back(corners);
        if (g.group_names.empty() || m.triangle_surface[t] != m.triangle_surface[t - 1])
            g.group_names.push_back("PID " + std::to_string(m.triangle_surface[t]));
        g.triangle_group.push_back(static_cast<int32_t>(g.group_names.size()) - 1);
    }
    return g;
}

// How many parts a model is meshed in: the threads asked for, or for 0 one
// per core, at most 16 (each part holds the model and its curves' mesh,
// and the largest surfaces bound the time long before).
int meshing_parts(int threads) {
    if (threads > 0) return threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 16u));
}

// The fewest triangles for which a model is meshed in parts, reckoned from
// its curves' mesh (about a third of a second of meshing on one thread):
// $KESTROM_PARTS_FROM when set, as the tests do to mesh small models in
// parts.
int64_t least_triangles_in_parts() {
    if (const char *given = std::getenv("KESTROM_PARTS_FROM"); given && *given) {
        char *end = nullptr;
        const long long n = std::strtoll(given, &end, 10);
        if (*end == 0 && n >= 0) return n;
    }
    return 10000;
}

// What the readers gave: the model, whether a .msh saved of it keeps every
// surface, and the failure that ends the read; or, from a model meshed in
// parts, why it is to be meshed whole.
struct reader_result {
    model m;
    std::vector<int64_t> triangle_tags;  // of a part file, m's triangles' element tags
    bool save_all = false;
    message failure;  // its options as keys
    std::string whole_only;
};

// One reader and what came from it.
struct reader_slot {
    std::optional<reader_process> child;
    int fd = -1;
    std::optional<pipe_reader> in;
    child_stage last = child_stage::reading;
    message failure;
    std::string whole_only;
    bool ended = false;     // its stream is read to the end, and it was waited for or released
    bool handed = false;    // it handed over all it should
    bool released = false;  // ended once it had handed over all, without a wait for its exit
    int status = 0;
    int64_t meshed = 0;  // surfaces it has meshed, of a model meshed in parts

    reader_slot() = default;
    reader_slot(const reader_slot &) = delete;
    reader_slot &operator=(const reader_slot &) = delete;
    ~reader_slot() {
        if (fd >= 0) ::close(fd);
    }
    void end(bool kill) {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (kill) child->kill();
        status = child->wait();
        ended = true;
    }
    // A reader whose last record is in has nothing more to say: it is
    // ended without a wait for the kernel to free its memory, which takes
    // as long as a tenth of Gmsh's read.
    void release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        child->release();
        ended = released = true;
    }
    // It handed over all it should, and ended well or was released then.
    bool clean() const { return handed && (released || (WIFEXITED(status) && WEXITSTATUS(status) == 0)); }
};

// The words for a reader that ended without handing over its result.
std::string died_words(const std::string &path, input_kind kind, child_stage last, int status) {
    // A signal, or an exit with no word on the pipe (a sanitizer or
    // Gmsh itself ending the process): either way Gmsh gave up there.
    const std::string why = WIFSIGNALED(status) ? signal_words(WTERMSIG(status))
                            : WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                : "no result";
    if (last == child_stage::meshing)
        return "Gmsh's mesher died on " + path + " (" + why +
               "): the model cannot be meshed with these settings";
    // An exit is Gmsh ending the process on purpose: a .geo may end in
    // Exit, which Gmsh obeys even when it is called as a library. Only
    // a signal, or a failed exit on a mesh (a sanitizer stopping the
    // reader), says the file is damaged.
    const bool stopped = WIFEXITED(status) && (kind == input_kind::model || WEXITSTATUS(status) == 0);
    if (stopped && last != child_stage::collecting)
        return "Gmsh stopped while reading " + path + " (" + why +
               ") without handing over a mesh: a .geo that ends in Exit does this (kestrom "
               "meshes the model itself, so leave out Mesh, Save and Exit)";
    if (kind == input_kind::mesh)
        return "Gmsh's reader died on " + path + " (" + why + "): the file is damaged";
    if (last == child_stage::reading)
        return "Gmsh died reading " + path + " (" + why + "): the file is damaged";
    return "Gmsh died handing over the mesh of " + path + " (" + why + ")";
}

// The model's surfaces from the parts' pieces, in the order and numbering
// one reader meshing the whole model gives. Gmsh lists the nodes entity by
// entity: the curves' (as the first part handed them over), then each
// surface's own by tag, in the order its mesher made them; and numbers them
// in that order, except that where a .msh saved of the model would keep only
// the elements of physical groups (some entity is in one, and Mesh.SaveAll
// is not set) the nodes of those elements come first, in the same order.
void join_pieces(model &m, std::map<int32_t, surface_piece> &pieces, bool any_group,
                 const std::vector<int64_t> &grouped_curve_nodes, bool save_all) {
    const int64_t curve_nodes = static_cast<int64_t>(m.node_tags.size());
    int64_t own = 0;
    for (auto &[surface, piece] : pieces) {
        const int64_t count = static_cast<int64_t>(piece.node_coordinates.size() / 3);
        for (int64_t k = 1; k <= count; ++k) m.node_tags.push_back(curve_nodes + own + k);
        m.node_coordinates.insert(m.node_coordinates.end(), piece.node_coordinates.begin(),
                                  piece.node_coordinates.end());
        for (std::array<int64_t, 3> t : piece.triangle_nodes) {
            for (int64_t &tag : t)
                if (tag > curve_nodes) tag += own;
            m.triangle_nodes.push_back(t);
            m.triangle_surface.push_back(surface);
        }
        own += count;
        piece = surface_piece{};
    }
    if (!any_group || save_all) return;
    // Listed (and numbered so far) 1, 2, ...: a node's tag is its place.
    std::vector<char> grouped(m.node_tags.size() + 1, 0);
    for (const int64_t tag : grouped_curve_nodes)
        if (tag > 0 && tag <= curve_nodes) grouped[static_cast<std::size_t>(tag)] = 1;
    std::vector<int32_t> grouped_surfaces;
    for (const surface_entity &s : m.surfaces)
        if (!s.physical_tags.empty()) grouped_surfaces.push_back(s.tag);
    for (std::size_t t = 0; t < m.triangle_nodes.size(); ++t)
        if (std::binary_search(grouped_surfaces.begin(), grouped_surfaces.end(), m.triangle_surface[t]))
            for (const int64_t tag : m.triangle_nodes[t]) grouped[static_cast<std::size_t>(tag)] = 1;
    std::vector<int64_t> renumbered(grouped.size(), 0);
    int64_t next = 0;
    for (const int pass : {1, 0})
        for (std::size_t tag = 1; tag < grouped.size(); ++tag)
            if (grouped[tag] == pass) renumbered[tag] = ++next;
    for (int64_t &tag : m.node_tags) tag = renumbered[static_cast<std::size_t>(tag)];
    for (std::array<int64_t, 3> &t : m.triangle_nodes)
        for (int64_t &tag : t) tag = renumbered[static_cast<std::size_t>(tag)];
    for (curve_entity &c : m.curves) {
        for (int64_t &tag : c.nodes) tag = renumbered[static_cast<std::size_t>(tag)];
        for (int64_t &tag : c.end_nodes) tag = renumbered[static_cast<std::size_t>(tag)];
    }
}

// Reads the model in one reader (parts 0) or meshes it in parts, one
// reader each, and gathers what they hand over; the time limit counts from
// began. meanwhile, when given, runs once the first reader is started and
// before any of its records is taken, while the reader starts up; what it
// throws ends the readers and the read.
reader_result run_readers(reader_request request, int parts, input_kind kind, const options &opts,
                          const progress &report, int log_fd, std::chrono::steady_clock::time_point began,
                          const std::function<void()> &meanwhile = {}) {
    const std::string &path = request.path;
    const int readers = std::max(parts, 1);
    std::vector<std::unique_ptr<reader_slot>> slots;
    const int64_t most_triangles = opts.max_triangles > 0 ? opts.max_triangles : default_max_triangles();
    // What the readers may hold beyond their own base, together; saturated:
    // a limit beyond any machine's memory watches nothing.
    const int64_t most_beyond_base = most_triangles > INT64_MAX / mesher_bytes_per_triangle
                                         ? INT64_MAX
                                         : most_triangles * mesher_bytes_per_triangle;
    // Until one of the readers has records: the time limit, and the
    // mesher's memory while nothing comes.
    auto wait_for = [&](const std::vector<pollfd> &watched, child_stage last) {
        std::vector<pollfd> ready = watched;
        for (;;) {
            int slice_ms = 250;
            if (opts.timeout_seconds > 0) {
                const double left =
                    opts.timeout_seconds -
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
                if (left <= 0)
                    throw limit_passed{"Gmsh was still " + stage_words(last) + " " + path +
                                       " after the time limit of " + seconds_words(opts.timeout_seconds) +
                                       " s (" + message::named(option::timeout_seconds) + ")"};
                slice_ms = static_cast<int>(std::min(250.0, std::ceil(left * 1000)));
            }
            const int n = ::poll(ready.data(), ready.size(), slice_ms);
            if (n > 0 || (n < 0 && errno != EINTR)) return ready;
            // Until the hand-over, which copies what Gmsh holds: a .geo that
            // builds without end, or a mesher making too many triangles.
            int64_t resident = 0, beyond_base = 0;
            bool collecting = false;
            for (const auto &slot : slots) {
                if (slot->ended) continue;
                const int64_t bytes = slot->child->resident_bytes();
                resident += bytes;
                beyond_base += std::max<int64_t>(bytes - mesher_base_bytes, 0);
                collecting = collecting || slot->last == child_stage::collecting;
            }
            if (!collecting && beyond_base > most_beyond_base)
                throw limit_passed{
                    "Gmsh took " + std::to_string(resident >> 20) + " MB " + stage_words(last) + " " + path +
                    ", more than a mesh within the limit of " + std::to_string(most_triangles) +
                    " triangles (" + message::named(option::max_triangles) +
                    ") needs: the model asks for more than that"};
        }
    };
    // Starts part k (or the one reader).
    auto start = [&](int k) {
        // Close-on-exec, so that no reader started meanwhile by another
        // thread holds this pipe open.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw model_error(std::string("cannot start Gmsh: ") + std::strerror(errno));
        // Big blocks per wake-up: the mesh crosses the pipe in large writes.
        ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
        auto slot = std::make_unique<reader_slot>();
        slot->fd = fds[0];
        request.part = k;
        request.parts = parts;
        try {
            slot->child.emplace(request, fds[1], log_fd);
        } catch (...) {
            ::close(fds[1]);
            throw;
        }
        ::close(fds[1]);
        reader_slot &here = *slot;
        here.in.emplace(here.fd, [&wait_for, &here] { wait_for({{here.fd, POLLIN, 0}}, here.last); });
        slots.push_back(std::move(slot));
    };
    // The first part alone, at first: it says whether the model is large
    // enough for the others.
    start(0);
    if (meanwhile) meanwhile();

    reader_result result;
    model &m = result.m;
    std::map<int32_t, surface_piece> pieces;
    int64_t taken = 0, surfaces = -1;
    bool any_group = false;
    std::vector<int64_t> grouped_curve_nodes;
    // One record of a reader; false at the end of its stream.
    auto take = [&](reader_slot &slot) {
        pipe_reader &in = *slot.in;
        pipe_record kind_of;
        if (!in.next(kind_of)) return false;
        switch (kind_of) {
            case pipe_record::stage:
                slot.last = in.stage();
                break;
            case pipe_record::failure:
                slot.failure = in.message();
                break;
            case pipe_record::whole_only:
                slot.whole_only = std::string(in.message());
                break;
            case pipe_record::note:
                if (report.say) report.say(in.message());
                else in.message();
                break;
            case pipe_record::progress: {
                const auto [done, total] = in.progress();
                slot.meshed = done;
                int64_t all = 0;
                for (const auto &s : slots) all += s->meshed;
                if (report.advance) report.advance(all, total);
                break;
            }
            case pipe_record::nodes:
                in.nodes(m);
                break;
            case pipe_record::triangles:
                if (!in.triangles(m, most_triangles))
                    throw limit_passed{path + " has more than the limit of " +
                                       std::to_string(most_triangles) + " triangles (" +
                                       message::named(option::max_triangles) + ")"};
                break;
            case pipe_record::triangle_tags:
                in.triangle_tags(m, result.triangle_tags);
                break;
            case pipe_record::totals:
                in.totals(m, most_triangles);
                break;
            case pipe_record::surface_count: {
                bool in_parts;
                std::tie(surfaces, in_parts) = in.surface_count();
                if (in_parts && slots.size() == 1)
                    for (int k = 1; k < readers; ++k) start(k);
                break;
            }
            case pipe_record::surface_mesh: {
                int32_t surface;
                surface_piece piece;
                if (!in.surface_mesh(surface, piece, taken, most_triangles))
                    throw limit_passed{path + " has more than the limit of " +
                                       std::to_string(most_triangles) + " triangles (" +
                                       message::named(option::max_triangles) + ")"};
                taken += static_cast<int64_t>(piece.triangle_nodes.size());
                pieces[surface] = std::move(piece);
                break;
            }
            case pipe_record::saving:
                result.save_all = in.saving();
                break;
            case pipe_record::grouped_nodes:
                any_group = in.grouped_nodes(grouped_curve_nodes);
                break;
            case pipe_record::entities:
                in.entities(m);
                slot.handed = true;
                // A reader's last record: nothing more comes from it.
                slot.release();
                break;
            default:
                throw pipe_cut{};
        }
        return true;
    };
    // Every reader's records as they come; the first word that ends the
    // read (a failure, a part that cannot be meshed alone) stops the rest.
    try {
        bool stopping = false;
        for (;;) {
            // Every part reads the same model: the first, while it still
            // reads, finishes, as its output (Gmsh's warnings) is what one
            // reader shows.
            if (stopping)
                for (auto &slot : slots)
                    if (!slot->ended && (slot != slots[0] || slot->last != child_stage::reading))
                        slot->end(true);
            std::vector<pollfd> watched;
            std::vector<reader_slot *> of;
            for (auto &slot : slots)
                if (!slot->ended) {
                    watched.push_back({slot->fd, POLLIN, 0});
                    of.push_back(slot.get());
                }
            if (watched.empty()) break;
            const std::vector<pollfd> ready = wait_for(watched, of[0]->last);
            for (std::size_t i = 0; i < ready.size(); ++i) {
                if (ready[i].revents == 0) continue;
                reader_slot &slot = *of[i];
                bool more = true, cut = false;
                try {
                    more = take(slot);
                } catch (const pipe_cut &) {
                    more = false;
                    cut = true;
                }
                if (!more) {
                    // A part but the first hands over no entities: its
                    // clean end is all of it.
                    if (parts > 0 && &slot != slots[0].get()) slot.handed = !cut;
                    if (cut) slot.handed = false;
                    slot.end(false);
                    stopping = stopping || !slot.clean();
                }
                stopping = stopping || !slot.failure.empty() || !slot.whole_only.empty();
            }
        }
    } catch (const limit_passed &passed) {
        for (auto &slot : slots)
            if (!slot->ended) slot->end(true);
        result.failure = passed.words;
        return result;
    } catch (...) {
        for (auto &slot : slots)
            if (!slot->ended) slot->end(true);
        throw;
    }
    for (auto &slot : slots)
        if (!slot->ended) slot->end(true);

    // The first reader's word, in the readers' order: every part reads the
    // same model, so a failure of reading is the first part's.
    for (auto &slot : slots)
        if (!slot->failure.empty()) {
            result.failure = slot->failure;
            return result;
        }
    for (auto &slot : slots)
        if (!slot->whole_only.empty()) {
            result.whole_only = slot->whole_only;
            return result;
        }
    for (auto &slot : slots)
        if (!slot->clean()) {
            result.failure = died_words(path, kind, slot->last, slot->status);
            return result;
        }
    if (parts > 0) {
        if (surfaces != static_cast<int64_t>(pieces.size())) {
            result.whole_only = "the parts handed over " + std::to_string(pieces.size()) + " of " +
                                std::to_string(surfaces) + " surfaces";
            return result;
        }
        join_pieces(m, pieces, any_group, grouped_curve_nodes, result.save_all);
    }
    return result;
}

// What every model read shows once it is whole: a model meshed here with
// surfaces in no physical surface, which a .msh saved from it would drop,
// and a model or mesh without a triangle.
void check_meshed(const model &m, bool meshed_here, bool save_all, const progress &report) {
    const std::string &path = m.source;
    std::vector<int32_t> ungrouped;  // meshed surfaces in no physical surface
    bool grouped = false;
    for (const surface_entity &s : m.surfaces) grouped = grouped || !s.physical_tags.empty();
    // The surfaces with triangles, sorted from every triangle's: only for
    // the note below, which a mesh read as it is never gets.
    if (meshed_here && grouped && !save_all && report.say) {
        std::vector<int32_t> with_triangles(m.triangle_surface);
        std::sort(with_triangles.begin(), with_triangles.end());
        with_triangles.erase(std::unique(with_triangles.begin(), with_triangles.end()), with_triangles.end());
        for (const surface_entity &s : m.surfaces)
            if (s.physical_tags.empty() &&
                std::binary_search(with_triangles.begin(), with_triangles.end(), s.tag))
                ungrouped.push_back(s.tag);
    }
    // Gmsh saves only the elements of physical groups when the model has
    // any: a surface outside them is meshed and taken here, but missing
    // from a .msh saved of the same model, which then reads differently.
    // Without any physical surface the saved mesh has no triangles at all
    // and is refused as such, so only a model with some grouped surfaces
    // differs in silence.
    if (meshed_here && !ungrouped.empty() && grouped && !save_all && report.say) {
        const std::string tags = words::joined(ungrouped, 12);
        const bool one = ungrouped.size() == 1;
        report.say(std::string(one ? "surface " : "surfaces ") + tags + (one ? " is" : " are") +
                   " in no physical surface: meshed here, " + (one ? "it is" : "they are") +
                   " taken, but a .msh saved from " + path + " would leave " + (one ? "it" : "them") +
                   " out (put " + (one ? "it" : "them") +
                   " in a physical surface, or set Mesh.SaveAll = 1, "
                   "to make both the same)");
    }
    if (m.triangle_nodes.empty()) {
        std::string why = meshed_here ? "" : ": kestrom needs a surface mesh";
        // Gmsh saves only the elements of physical groups: a model with
        // physical volumes but no physical surface saves no triangles.
        if (!meshed_here && !m.physical_groups.empty())
            why +=
                "; Gmsh saved only the elements of its physical groups, and no physical "
                "surface holds any: put the surfaces in a physical surface, or save with "
                "Mesh.SaveAll = 1";
        throw model_error(path + " has no triangles on its surfaces" + why);
    }
}

}  // namespace

namespace {

model read_any(const std::string &path, int partition, const options &opts, const progress &report,
               std::vector<int64_t> *triangle_tags = nullptr) {
    refuse_unfit_options(opts);
    if (report.stage) report.stage("reading");
    const std::string ext = extension_of(path);
    check_file(path);
    input_kind kind;
    // A NASTRAN deck is read by Gmsh's reader, which keeps each property id
    // as the surface of its triangles; its regions are found from the
    // shells, as an STL's are.
    const bool nastran = ext == "bdf" || ext == "nas";
    if (ext == "msh" || nastran) kind = input_kind::mesh;
    else if (ext == "geo" || ext == "step" || ext == "stp" || ext == "brep" || ext == "iges" || ext == "igs")
        kind = input_kind::model;
    else if (ext == "stl") return model_from_surfaces(read_stl(path), opts, report);
    else
        throw model_error(
            path + (ext.empty() ? " has no extension" : " has the extension ." + ext) +
            ", and kestrom reads a file by its extension, in any case: a mesh (.msh, .stl, .bdf or .nas) or "
            "a model that it meshes (.geo, .step, .stp, .brep, .iges, .igs)");
    const int msh_major = kind == input_kind::mesh ? msh_version(path) : 0;
    // The look at the elements, and the note, come before anything of
    // Gmsh's read; they run while the reader starts up, which takes longer.
    const auto before_gmsh = [&] {
        if (msh_major == 4) refuse_bad_element_nodes(path);
        if (kind == input_kind::mesh && opts.mesh_size > 0 && report.say)
            report.say("the mesh size applies only to models meshed here, not to a mesh read from " + path);
    };

    // Where the child's standard output and error go when the caller takes
    // Gmsh's output: an unlinked file that outlives the child, read once it
    // is done (a pipe would need reading while the child runs).
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> gmsh_log(nullptr, std::fclose);
    if (report.gmsh_output) {
        gmsh_log.reset(std::tmpfile());
        if (!gmsh_log) gmsh_log.reset(std::fopen("/dev/null", "w"));
        if (!gmsh_log) throw model_error(std::string("cannot start Gmsh: ") + std::strerror(errno));
    }
    const int log_fd = gmsh_log ? ::fileno(gmsh_log.get()) : -1;
    if (log_fd >= 0) ::fcntl(log_fd, F_SETFD, FD_CLOEXEC);

    reader_request request;
    request.path = path;
    request.mesh = kind == input_kind::mesh;
    request.cad_format = cad_format_of(ext);
    request.msh_major = msh_major;
    request.mesh_size = opts.mesh_size;
    request.trust_geo = opts.trust_geo;
    request.output_kept = log_fd >= 0;
    request.least_triangles_in_parts = least_triangles_in_parts();
    request.partition = partition;
    const bool whole_only_threads = opts.threads == 1;
    const int parts = kind == input_kind::mesh || whole_only_threads ? 0 : meshing_parts(opts.threads);
    // The time limit holds for the whole read, a model meshed whole after
    // its parts included.
    const auto began = std::chrono::steady_clock::now();

    reader_result result;
    if (parts > 1) {
        result = run_readers(request, parts, kind, opts, report, log_fd, began);
        // A model whose surfaces' meshes are coupled is meshed whole, once
        // more from the start, with nothing of the parts' output kept.
        if (!result.whole_only.empty() && gmsh_log) {
            std::fflush(gmsh_log.get());
            if (::ftruncate(log_fd, 0) == 0) std::rewind(gmsh_log.get());
        }
    }
    if (parts > 1 && !result.whole_only.empty() && report.say)
        report.say(path + " is meshed on one thread, not in parts: " + result.whole_only);
    if (parts <= 1 || !result.whole_only.empty())
        result = run_readers(request, 0, kind, opts, report, log_fd, began,
                             parts > 1 ? std::function<void()>() : std::function<void()>(before_gmsh));
    if (gmsh_log) report.gmsh_output(read_log(gmsh_log.get()));
    if (!result.failure.empty()) throw model_error(result.failure);
    model m = std::move(result.m);
    if (triangle_tags) *triangle_tags = std::move(result.triangle_tags);
    m.source = path;
    m.meshed_here = kind == input_kind::model;
    check_meshed(m, kind == input_kind::model, result.save_all, report);
    if (nastran) return model_from_surfaces(groups_of_surfaces(m, path), opts, report);
    return m;
}

}  // namespace

model read_model(const std::string &path, const options &opts, const progress &report) {
    return read_any(path, 0, opts, report);
}

model read_part_file(const std::string &path, int partition, const options &opts, const progress &report,
                     std::vector<int64_t> &triangle_tags) {
    if (extension_of(path) != "msh")
        throw model_error(path + " is not a .msh file: the parts of a partitioned mesh are Gmsh's .msh files");
    model m = read_any(path, partition, opts, report, &triangle_tags);
    if (triangle_tags.size() != m.triangle_nodes.size())
        throw model_error(path + ": the reader gave " + std::to_string(triangle_tags.size()) +
                          " element tags for " + std::to_string(m.triangle_nodes.size()) + " triangles");
    return m;
}

int64_t default_max_triangles() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return int64_t{16} << 20;
    return static_cast<int64_t>(pages) * page / 1024;
}

}  // namespace kestrom::prep
