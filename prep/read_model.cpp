// Every Gmsh call of the preparation is in this file, and all of them run in
// a child process: Gmsh's reader and mesher can die of a signal on a damaged
// file or an unlucky model, and the caller must get an error, not a crash.
#include "kestrom/prep.hpp"
#include "model_pipe.hpp"
#include "msh_scan.hpp"

#include <gmsh.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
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
    constexpr std::size_t listed = 12;
    std::string tags;
    for (std::size_t i = 0; i < surfaces.size() && i < listed; ++i) {
        if (i > 0) tags += i + 1 == surfaces.size() ? " and " : ", ";
        tags += std::to_string(surfaces[i]);
    }
    if (surfaces.size() > listed) tags += " and " + std::to_string(surfaces.size() - listed) + " more";
    const bool one = surfaces.size() == 1;
    return std::string(one ? "surface " : "surfaces ") + tags + (one ? " is" : " are") +
           " in no physical surface: meshed here, " + (one ? "it is" : "they are") +
           " taken, but a .msh saved from " + path + " would leave " + (one ? "it" : "them") +
           " out (put " + (one ? "it" : "them") + " in a physical surface, or set Mesh.SaveAll = 1, "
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
            throw model_error("surface " + std::to_string(s) + " of " + path +
                              " has elements of type " + name +
                              ": kestrom takes only 3-node triangles");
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
            why += "; Gmsh saved only the elements of its physical groups, and no physical "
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
            child_now.out->message(pipe_record::failure,
                                   std::string(meshing ? "Gmsh's mesher failed on " : "Gmsh failed reading ") +
                                       child_now.path + ": " + words +
                                       (meshing ? " (the model cannot be meshed with these settings)" : ""));
    } catch (...) {
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(1);
}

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

// The child's whole work: read (and mesh), collect, hand over.
void run_child(const std::string &path, input_kind kind, const std::string &cad_format, int msh_major,
               const options &opts, bool output_kept, pipe_writer &out) {
    try {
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
                        gmsh::model::occ::fragment({pieces[0]}, {pieces.begin() + 1, pieces.end()}, fragments, from);
                        gmsh::model::occ::synchronize();
                    } catch (...) {
                        out.message(pipe_record::note,
                                    "Gmsh could not fragment " + path + " (" + gmsh_words("unknown error") +
                                        "): touching solids in it keep their own copies of the faces between them");
                    }
                }
            } else {
                with_errors_held([&] { gmsh::open(path); }, output_kept);
            }
        } catch (...) {
            throw model_error("Gmsh cannot read " + path + ": " + gmsh_words("unknown error"));
        }
        if (kind == input_kind::mesh && !last_gmsh_error().empty())
            throw model_error("Gmsh cannot read " + path + ": " + last_gmsh_error());
        if (kind == input_kind::model) {
            if (opts.mesh_size > 0) {
                gmsh::option::setNumber("Mesh.MeshSizeMin", opts.mesh_size);
                gmsh::option::setNumber("Mesh.MeshSizeMax", opts.mesh_size);
            }
            // Gmsh meshes the surfaces in parallel, one per thread.
            const int threads = opts.threads > 0 ? opts.threads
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
        collect(path, kind, msh_major, out);
    } catch (const model_error &e) {
        out.message(pipe_record::failure, e.what());
    } catch (const std::exception &e) {
        out.message(pipe_record::failure, "Gmsh failed on " + path + ": " + e.what());
    } catch (...) {
        out.message(pipe_record::failure, "Gmsh failed on " + path + ": " + gmsh_words("unknown error"));
    }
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

// Waits for the child, whatever happened to the parent meanwhile.
class child_process {
public:
    explicit child_process(pid_t pid) : pid_(pid) {}
    ~child_process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    child_process(const child_process &) = delete;
    child_process &operator=(const child_process &) = delete;
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

// The triangles of a NASTRAN deck as Gmsh read it, one group per property
// id (the surface tag), named "PID n", in ascending order of the ids.
surface_groups groups_of_surfaces(const model &m, const std::string &path) {
    surface_groups g;
    g.source = path;
    std::vector<std::size_t> order(m.node_tags.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return m.node_tags[a] < m.node_tags[b]; });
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

}  // namespace

model read_model(const std::string &path, const options &opts, const progress &report) {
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
    else if (ext == "stl")
        return model_from_surfaces(read_stl(path), opts, report);
    else
        throw model_error(path + (ext.empty() ? " has no extension" : " has the extension ." + ext) +
                          ", and kestrom reads a file by its extension, in any case: a mesh (.msh, .stl, .bdf or .nas) or "
                          "a model that it meshes (.geo, .step, .stp, .brep, .iges, .igs)");
    const int msh_major = kind == input_kind::mesh ? msh_version(path) : 0;
    if (msh_major == 4) refuse_bad_element_nodes(path);
    if (kind == input_kind::mesh && opts.mesh_size > 0 && report.say)
        report.say("the mesh size applies only to models meshed here, not to a mesh read from " + path);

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

    int fds[2];
    if (::pipe(fds) != 0) throw model_error(std::string("cannot start Gmsh: ") + std::strerror(errno));
    // Big blocks per wake-up: the mesh crosses the pipe in large writes.
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw model_error(std::string("cannot start Gmsh: ") + std::strerror(errno));
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::signal(SIGPIPE, SIG_IGN);
        if (log_fd >= 0) {
            ::dup2(log_fd, 1);
            ::dup2(log_fd, 2);
            if (log_fd > 2) ::close(log_fd);
        } else {
            ::dup2(2, 1);  // whatever Gmsh prints goes to standard error
        }
        pipe_writer out(fds[1]);
        child_now = {&out, path, child_stage::reading};
        std::set_terminate(hand_over_terminate);
        try {
            run_child(path, kind, cad_format_of(ext), msh_major, opts, log_fd >= 0, out);
        } catch (...) {
        }
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }
    ::close(fds[1]);
    child_process child(pid);

    pipe_reader in(fds[0]);
    child_stage last = child_stage::reading;
    std::string failure;
    bool have_result = false;
    model m;
    m.source = path;
    try {
        pipe_record kind_of;
        while (in.next(kind_of)) {
            switch (kind_of) {
            case pipe_record::stage: last = in.stage(); break;
            case pipe_record::failure: failure = in.message(); break;
            case pipe_record::note:
                if (report.say) report.say(in.message());
                else in.message();
                break;
            case pipe_record::progress: {
                const auto [done, total] = in.progress();
                if (report.advance) report.advance(done, total);
                break;
            }
            case pipe_record::nodes: in.nodes(m); break;
            case pipe_record::triangles: in.triangles(m); break;
            case pipe_record::entities:
                in.entities(m);
                have_result = true;
                break;
            default: throw pipe_cut{};
            }
        }
    } catch (const pipe_cut &) {
        have_result = false;
    } catch (...) {
        ::close(fds[0]);
        throw;
    }
    ::close(fds[0]);
    const int status = child.wait();
    if (gmsh_log) report.gmsh_output(read_log(gmsh_log.get()));

    if (!failure.empty()) throw model_error(failure);
    if (!have_result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // A signal, or an exit with no word on the pipe (a sanitizer or
        // Gmsh itself ending the process): either way Gmsh gave up there.
        const std::string why = WIFSIGNALED(status) ? signal_words(WTERMSIG(status))
                                : WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                    : "no result";
        if (last == child_stage::meshing)
            throw model_error("Gmsh's mesher died on " + path + " (" + why +
                              "): the model cannot be meshed with these settings");
        // An exit is Gmsh ending the process on purpose: a .geo may end in
        // Exit, which Gmsh obeys even when it is called as a library. Only
        // a signal, or a failed exit on a mesh (a sanitizer stopping the
        // reader), says the file is damaged.
        const bool stopped = WIFEXITED(status) && (kind == input_kind::model || WEXITSTATUS(status) == 0);
        if (stopped && last != child_stage::collecting)
            throw model_error("Gmsh stopped while reading " + path + " (" + why +
                              ") without handing over a mesh: a .geo that ends in Exit does this (kestrom "
                              "meshes the model itself, so leave out Mesh, Save and Exit)");
        if (kind == input_kind::mesh)
            throw model_error("Gmsh's reader died on " + path + " (" + why + "): the file is damaged");
        if (last == child_stage::reading)
            throw model_error("Gmsh died reading " + path + " (" + why + "): the file is damaged");
        throw model_error("Gmsh died handing over the mesh of " + path + " (" + why + ")");
    }
    if (nastran) return model_from_surfaces(groups_of_surfaces(m, path), opts, report);
    return m;
}

}  // namespace kestrom::prep
