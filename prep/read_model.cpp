// The parent's side of the read: the reader, the helper program that runs
// Gmsh (gmsh_reader.cpp), is started for the model and its records read
// off the pipe, within the time limit and the triangle limit. Gmsh's reader
// and mesher can die of a signal on a damaged file or an unlucky model, and
// the caller must get an error, not a crash.
#include "kestrom/prep.hpp"
#include "model_pipe.hpp"
#include "msh_scan.hpp"
#include "option_checks.hpp"
#include "reader_process.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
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
// of 1.8 million triangles): a mesher above their sum for the triangle
// limit is making more triangles than the limit, and is stopped before the
// machine runs out of memory, even at the default limit.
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

}  // namespace

model read_model(const std::string &path, const options &opts, const progress &report) {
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
    if (log_fd >= 0) ::fcntl(log_fd, F_SETFD, FD_CLOEXEC);

    reader_request request;
    request.path = path;
    request.mesh = kind == input_kind::mesh;
    request.cad_format = cad_format_of(ext);
    request.msh_major = msh_major;
    request.mesh_size = opts.mesh_size;
    request.trust_geo = opts.trust_geo;
    request.threads = opts.threads;
    request.output_kept = log_fd >= 0;

    // Close-on-exec, so that no reader started meanwhile by another thread
    // holds this pipe open.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw model_error(std::string("cannot start Gmsh: ") + std::strerror(errno));
    // Big blocks per wake-up: the mesh crosses the pipe in large writes.
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    std::optional<reader_process> started;
    try {
        started.emplace(request, fds[1], log_fd);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    reader_process &child = *started;
    ::close(fds[1]);

    const int64_t most_triangles = opts.max_triangles > 0 ? opts.max_triangles : default_max_triangles();
    // Saturated: a limit beyond any machine's memory watches nothing.
    const int64_t most_resident = most_triangles > (INT64_MAX - mesher_base_bytes) / mesher_bytes_per_triangle
                                      ? INT64_MAX
                                      : mesher_base_bytes + most_triangles * mesher_bytes_per_triangle;
    const auto began = std::chrono::steady_clock::now();
    child_stage last = child_stage::reading;
    // Before every read of the pipe: the time limit, and the mesher's memory
    // while nothing comes.
    auto wait_for_records = [&] {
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
            pollfd ready{fds[0], POLLIN, 0};
            const int n = ::poll(&ready, 1, slice_ms);
            if (n > 0 || (n < 0 && errno != EINTR)) return;
            // Until the hand-over, which copies what Gmsh holds: a .geo that
            // builds without end, or a mesher making too many triangles.
            const int64_t resident = child.resident_bytes();
            if (last != child_stage::collecting && resident > most_resident)
                throw limit_passed{
                    "Gmsh took " + std::to_string(resident >> 20) + " MB " + stage_words(last) + " " + path +
                    ", more than a mesh within the limit of " + std::to_string(most_triangles) + " triangles (" +
                    message::named(option::max_triangles) + ") needs: the model asks for more than that"};
        }
    };
    pipe_reader in(fds[0], wait_for_records);
    std::optional<message> failure;
    bool have_result = false;
    model m;
    m.source = path;
    try {
        pipe_record kind_of;
        while (in.next(kind_of)) {
            switch (kind_of) {
                case pipe_record::stage:
                    last = in.stage();
                    break;
                case pipe_record::failure:
                    failure = in.message();
                    break;
                case pipe_record::note:
                    if (report.say) report.say(in.message());
                    else in.message();
                    break;
                case pipe_record::progress: {
                    const auto [done, total] = in.progress();
                    if (report.advance) report.advance(done, total);
                    break;
                }
                case pipe_record::nodes:
                    in.nodes(m);
                    break;
                case pipe_record::triangles:
                    if (!in.triangles(m, most_triangles))
                        throw limit_passed{path + " has more than the limit of " + std::to_string(most_triangles) +
                                           " triangles (" + message::named(option::max_triangles) + ")"};
                    break;
                case pipe_record::entities:
                    in.entities(m);
                    have_result = true;
                    break;
                default:
                    throw pipe_cut{};
            }
        }
    } catch (const pipe_cut &) {
        have_result = false;
    } catch (const limit_passed &passed) {
        ::close(fds[0]);
        child.kill();
        child.wait();
        if (gmsh_log) report.gmsh_output(read_log(gmsh_log.get()));
        throw model_error(passed.words);
    } catch (...) {
        ::close(fds[0]);
        throw;
    }
    ::close(fds[0]);
    const int status = child.wait();
    if (gmsh_log) report.gmsh_output(read_log(gmsh_log.get()));

    if (failure) throw model_error(*failure);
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

int64_t default_max_triangles() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return int64_t{16} << 20;
    return static_cast<int64_t>(pages) * page / 1024;
}

}  // namespace kestrom::prep
