// The reader: the helper program that runs Gmsh for the preparation. The
// kestrom program and the preparation library start it with posix_spawn,
// never a bare fork, so that nothing in it depends on the state of the
// caller's other threads (a lock held by one of them in the allocator would
// otherwise hang it). Gmsh's reader and mesher can die of a signal on a
// damaged file or an unlucky model; here that ends this process, and the
// caller gets an error, not a crash. Every Gmsh call of the preparation is
// in this file.
#include "kestrom/prep.hpp"
#include "model_pipe.hpp"
#include "reader_sandbox.hpp"
#include "words/words.hpp"

#include <gmsh.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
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
template <class Read>
void with_errors_held(const Read &read, bool keep_errors) {
    gmsh::option::setNumber("General.Terminal", 0);
    gmsh::logger::start();
    auto replay = [keep_errors] {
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
            if (kind == "Warning" || (keep_errors && kind == "Error"))
                std::fprintf(stdout, "%s : %s\n", kind.c_str(), line.c_str() + colon + 2);
        }
        std::fflush(stdout);
        gmsh::option::setNumber("General.Terminal", 1);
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

// The note on meshed surfaces in no physical surface.
std::string ungrouped_words(const std::vector<int32_t> &surfaces, const std::string &path) {
    const std::string tags = words::joined(surfaces, 12);
    const bool one = surfaces.size() == 1;
    return std::string(one ? "surface " : "surfaces ") + tags + (one ? " is" : " are") +
           " in no physical surface: meshed here, " + (one ? "it is" : "they are") +
           " taken, but a .msh saved from " + path + " would leave " + (one ? "it" : "them") + " out (put " +
           (one ? "it" : "them") +
           " in a physical surface, or set Mesh.SaveAll = 1, "
           "to make both the same)";
}

// Asks Gmsh for everything the sides and the edge table need, handing the
// nodes and each surface's triangles over as soon as Gmsh gives them.
void collect(const std::string &path, input_kind kind, int msh_major, pipe_writer &out) {
    model m;
    {
        std::vector<std::size_t> tags;
        std::vector<double> xyz, parametric;
        gmsh::model::mesh::getNodes(tags, xyz, parametric, -1, -1, false, false);
        out.nodes(tags, xyz);
    }

    gmsh::vectorpair groups;
    gmsh::model::getPhysicalGroups(groups);
    for (const auto &[dim, tag] : groups) {
        if (dim < 2) continue;
        std::string name;
        gmsh::model::getPhysicalName(dim, tag, name);
        m.physical_groups.push_back({dim, tag, name});
    }

    gmsh::vectorpair surfaces;
    gmsh::model::getEntities(surfaces, 2);
    std::sort(surfaces.begin(), surfaces.end());
    std::size_t triangles = 0;
    std::vector<int32_t> ungrouped;  // meshed surfaces in no physical surface
    for (const auto &entity : surfaces) {
        const int s = entity.second;
        m.surfaces.push_back({s, physical_tags_of(2, s)});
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
            throw model_error("surface " + std::to_string(s) + " of " + path + " has elements of type " +
                              name + ": kestrom takes only 3-node triangles");
        }
        std::vector<std::size_t> elements, nodes;
        gmsh::model::mesh::getElementsByType(2, elements, nodes, s);
        if (elements.empty()) continue;
        out.triangles(s, nodes);
        triangles += elements.size();
        if (m.surfaces.back().physical_tags.empty()) ungrouped.push_back(s);
    }
    // Gmsh saves only the elements of physical groups when the model has
    // any: a surface outside them is meshed and taken here, but missing
    // from a .msh saved of the same model, which then reads differently.
    // Without any physical surface the saved mesh has no triangles at all
    // and is refused as such, so only a model with some grouped surfaces
    // differs in silence.
    if (kind == input_kind::model && !ungrouped.empty() &&
        std::any_of(m.surfaces.begin(), m.surfaces.end(),
                    [](const surface_entity &s) { return !s.physical_tags.empty(); })) {
        double save_all = 0;
        gmsh::option::getNumber("Mesh.SaveAll", save_all);
        if (save_all == 0) out.message(pipe_record::note, ungrouped_words(ungrouped, path));
    }
    if (triangles == 0) {
        std::string why = kind == input_kind::mesh ? ": kestrom needs a surface mesh" : "";
        // Gmsh saves only the elements of physical groups: a model with
        // physical volumes but no physical surface saves no triangles.
        gmsh::vectorpair groups;
        gmsh::model::getPhysicalGroups(groups);
        if (kind == input_kind::mesh && !groups.empty())
            why +=
                "; Gmsh saved only the elements of its physical groups, and no physical "
                "surface holds any: put the surfaces in a physical surface, or save with "
                "Mesh.SaveAll = 1";
        throw model_error(path + " has no triangles on its surfaces" + why);
    }

    gmsh::vectorpair volumes;
    gmsh::model::getEntities(volumes, 3);
    std::sort(volumes.begin(), volumes.end());
    for (const auto &entity : volumes) {
        std::vector<int> up, down;
        gmsh::model::getAdjacencies(3, entity.second, up, down);
        for (int &s : down) s = std::abs(s);
        m.volumes.push_back({entity.second, physical_tags_of(3, entity.second), {down.begin(), down.end()}});
    }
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
    out.entities(m);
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
        gmsh::option::setNumber("General.Terminal", 1);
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
                        out.message(
                            pipe_record::note,
                            "Gmsh could not fragment " + path + " (" + gmsh_words("unknown error") +
                                "): touching solids in it keep their own copies of the faces between them");
                    }
                }
            } else {
                with_errors_held([&] { gmsh::open(path); }, request.output_kept);
            }
        } catch (...) {
            throw model_error(geo_failure(request, sandboxed));
        }
        if (kind == input_kind::mesh && !last_gmsh_error().empty())
            throw model_error("Gmsh cannot read " + path + ": " + last_gmsh_error());
        if (kind == input_kind::model) {
            if (request.mesh_size > 0) {
                gmsh::option::setNumber("Mesh.MeshSizeMin", request.mesh_size);
                gmsh::option::setNumber("Mesh.MeshSizeMax", request.mesh_size);
            }
            // Gmsh meshes the surfaces in parallel, one per thread.
            const int threads = request.threads > 0
                                    ? request.threads
                                    : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
            gmsh::option::setNumber("General.NumThreads", threads);
            gmsh::option::setNumber("Mesh.MaxNumThreads2D", threads);
            enter(out, child_stage::meshing);
            try {
                gmsh::vectorpair surfaces;
                gmsh::model::getEntities(surfaces, 2);
                const mesh_progress progress(out, static_cast<int64_t>(surfaces.size()));
                gmsh::model::mesh::generate(2);
            } catch (...) {
                throw model_error("Gmsh cannot mesh " + path + ": " + gmsh_words("unknown error"));
            }
        }
        enter(out, child_stage::collecting);
        collect(path, kind, request.msh_major, out);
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
