#include "view.hpp"

#include "npy.hpp"

#include <gmsh.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrom::cli {

std::vector<face_colour> face_colours(const prep::prepared_mesh &mesh) {
    std::vector<face_colour> colours;
    for (const mesh_triangle &t : mesh.triangles) {
        const face_colour c{t.region_a, t.region_b, t.face_kind};
        if (colours.empty() || !(colours.back() == c)) colours.push_back(c);
    }
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    return colours;
}

std::string face_colour_name(const face_colour &c) {
    std::string name = std::to_string(c.region_a) + "|" + std::to_string(c.region_b);
    if (c.face_kind == FACE_METAL) name += ":metal";
    else if (c.face_kind == FACE_METAL_QUIET) name += ":metal_quiet";
    return name;
}

namespace {

// View names carry no blanks: Gmsh drops them when it reads a view back.

// Node coordinates by Gmsh node tag; tags may have gaps.
class node_lookup {
public:
    explicit node_lookup(const prep::prepared_mesh &mesh) : mesh_(mesh) {
        int64_t max_tag = 0;
        for (int64_t t : mesh.node_tags) max_tag = std::max(max_tag, t);
        const auto n = static_cast<int64_t>(mesh.node_tags.size());
        if (max_tag <= 4 * n + 1024) {
            dense_.assign(static_cast<std::size_t>(max_tag) + 1, -1);
            for (int64_t i = 0; i < n; ++i) dense_[static_cast<std::size_t>(mesh.node_tags[i])] = i;
        } else {
            for (int64_t i = 0; i < n; ++i) sparse_[mesh.node_tags[i]] = i;
        }
    }
    const double *operator()(int64_t tag) const {
        int64_t i = -1;
        if (!dense_.empty()) {
            if (tag >= 0 && tag < static_cast<int64_t>(dense_.size())) i = dense_[static_cast<std::size_t>(tag)];
        } else if (auto it = sparse_.find(tag); it != sparse_.end()) {
            i = it->second;
        }
        if (i < 0) throw std::runtime_error("node " + std::to_string(tag) + " has no coordinates");
        return &mesh_.node_coordinates[static_cast<std::size_t>(3 * i)];
    }

private:
    const prep::prepared_mesh &mesh_;
    std::vector<int64_t> dense_;
    std::unordered_map<int64_t, int64_t> sparse_;
};

// The legend: one colour bar per view, stacked at the top left of the
// window in pixels from its top left corner, each colour named below its
// cell. Faces first, then junction classes, then warned edges.
struct legend_block {
    std::string title;
    std::vector<std::string> labels;  // one per colour, lowest value first
    std::string colour_table;         // the view's ColorTable option
    double first_value;               // the value of the first colour
    int y;                            // top of the bar
    int cell;                         // width of one colour's cell
};
constexpr int legend_x = 20, legend_top = 70, legend_bar = 14, legend_step = 85;

// Colours far apart, light enough to see the thick edges through; the
// last number is the opacity.
const char *const face_palette[] = {
    "{23,190,207,110}",  "{255,215,0,110}",   "{150,150,150,110}", "{247,129,191,110}",
    "{188,189,34,110}",  "{148,103,189,110}", "{140,86,75,110}",   "{255,187,120,110}",
    "{0,128,128,110}",   "{197,176,213,110}", "{210,180,140,110}", "{158,218,229,110}"};

std::vector<legend_block> legend_layout(const std::vector<face_colour> &colours, bool junctions,
                                        bool warned) {
    std::vector<legend_block> blocks;
    legend_block faces{"faces:region_a|region_b", {}, "", 0, 0, 0};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        faces.labels.push_back(face_colour_name(colours[i]));
        faces.colour_table += (i ? "," : "") + std::string(face_palette[i % std::size(face_palette)]);
    }
    blocks.push_back(faces);
    if (junctions)
        blocks.push_back({"junction_edges",
                          {"single_region", "all_interface", "mixed"},
                          "{0,0,220},{0,160,0},{230,0,0}",
                          1, 0, 0});
    if (warned)
        blocks.push_back({"warned_edges",
                          {"superfluous_metal", "redundant_interface"},
                          "{255,120,0},{200,0,200}",
                          1, 0, 0});
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        blocks[k].y = legend_top + static_cast<int>(k) * legend_step;
        std::size_t longest = 3;
        for (const std::string &l : blocks[k].labels) longest = std::max(longest, l.size());
        // Gmsh centres the title over the bar: the bar is at least as wide.
        const auto colours = static_cast<int>(blocks[k].labels.size());
        const int title = 7 * static_cast<int>(blocks[k].title.size()) + 20;
        blocks[k].cell = std::max(7 * static_cast<int>(longest) + 14, (title + colours - 1) / colours);
    }
    return blocks;
}

// Gmsh's list data: all x, then all y, then all z of the element's nodes,
// then one value per node.
template <std::size_t Nodes>
void append_element(std::vector<double> &data, const double *const (&p)[Nodes], double value) {
    for (int axis = 0; axis < 3; ++axis)
        for (std::size_t k = 0; k < Nodes; ++k) data.push_back(p[k][axis]);
    for (std::size_t k = 0; k < Nodes; ++k) data.push_back(value);
}

struct gmsh_session {
    gmsh_session() {
        gmsh::initialize(0, nullptr, false);
        gmsh::option::setNumber("General.Terminal", 0);
    }
    ~gmsh_session() { gmsh::finalize(); }
};

void add_lines(const std::string &name, const prep::prepared_mesh &mesh, const node_lookup &node,
               const std::vector<std::pair<int32_t, double>> &edges, std::vector<int> &views) {
    if (edges.empty()) return;
    std::vector<double> data;
    data.reserve(edges.size() * 8);
    for (const auto &[edge, value] : edges) {
        const int32_t *row = mesh.edges.data() + static_cast<std::size_t>(edge - 1) * mesh.edge_columns;
        const double *const p[2] = {node(row[EDGE_NODE_1]), node(row[EDGE_NODE_2])};
        append_element(data, p, value);
    }
    const int view = gmsh::view::add(name);
    gmsh::view::addListData(view, "SL", static_cast<int>(edges.size()), data);
    views.push_back(view);
}

// The triangles first..last of the face view, into file.
void write_triangles(const std::string &file, std::size_t first, std::size_t last,
                     const prep::prepared_mesh &mesh, const node_lookup &node,
                     const std::vector<face_colour> &colours, const std::string &view_name) {
    gmsh_session session;
    std::vector<double> data;
    data.reserve((last - first) * 12);
    for (std::size_t t = first; t < last; ++t) {
        const mesh_triangle &tri = mesh.triangles[t];
        const auto colour = std::lower_bound(colours.begin(), colours.end(),
                                             face_colour{tri.region_a, tri.region_b, tri.face_kind});
        const double *const corner[3] = {node(mesh.triangle_nodes[t][0]),
                                         node(mesh.triangle_nodes[t][1]),
                                         node(mesh.triangle_nodes[t][2])};
        append_element(data, corner, static_cast<double>(colour - colours.begin()));
    }
    const int view = gmsh::view::add(view_name);
    gmsh::view::addListData(view, "ST", static_cast<int>(last - first), data);
    gmsh::view::write(view, file);
}

// The junction-class and warned-edge views, into file; nothing when both are
// empty.
void write_edge_views(const std::string &file, const prep::prepared_mesh &mesh,
                      const std::vector<core::classified_junction> &junctions,
                      const core::warning_log &warnings) {
    if (junctions.empty() && warnings.empty()) return;
    const node_lookup node(mesh);
    gmsh_session session;
    std::vector<int> views;
    std::vector<std::pair<int32_t, double>> lines;
    for (const core::classified_junction &j : junctions)
        lines.emplace_back(j.edge, static_cast<double>(j.kind));
    add_lines("junction_class_1=single_region_2=all_interface_3=mixed", mesh, node, lines, views);
    lines.clear();
    for (int32_t e : warnings.superfluous_metal) lines.emplace_back(e, 1.0);
    for (int32_t e : warnings.redundant_interface) lines.emplace_back(e, 2.0);
    add_lines("warned_edge_1=superfluous_metal_2=redundant_interface", mesh, node, lines, views);
    for (std::size_t i = 0; i < views.size(); ++i) gmsh::view::write(views[i], file, i > 0);
}

// The legend's names, as 2D strings of a view of their own, into file.
void write_legend(const std::string &file, const std::vector<legend_block> &blocks) {
    gmsh_session session;
    const int view = gmsh::view::add("legend");
    for (const legend_block &b : blocks)
        for (std::size_t i = 0; i < b.labels.size(); ++i)
            gmsh::view::addListDataString(
                view, {legend_x + (static_cast<double>(i) + 0.5) * b.cell, double(b.y - 20)},
                {b.labels[i]}, {"Align", "Center"});
    gmsh::view::write(view, file);
}

// The option lines that follow the views: views are counted back from the
// last one, so that the file can be opened after other views.
std::string view_options(const std::vector<legend_block> &blocks, int edge_views) {
    const int views = edge_views + 2;
    std::string text = "// How the views above are shown.\n";
    auto set = [&](int view, const std::string &option, const std::string &value) {
        text += "View[PostProcessing.NbViews - " + std::to_string(views - view) + "]." + option +
                " = " + value + ";\n";
    };
    // Edge views first in the file, so that Gmsh draws them before the
    // see-through faces and they show from every side.
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const legend_block &b = blocks[k];
        const int view = k == 0 ? edge_views : static_cast<int>(k) - 1;
        const auto colours = static_cast<int>(b.labels.size());
        set(view, "Name", "\"" + b.title + "\"");
        set(view, "IntervalsType", "3");
        set(view, "NbIso", std::to_string(colours));
        set(view, "RangeType", "2");
        set(view, "CustomMin", std::to_string(b.first_value - 0.5));
        set(view, "CustomMax", std::to_string(b.first_value + colours - 0.5));
        set(view, "ColorTable", "{" + b.colour_table + "}");
        set(view, "AutoPosition", "0");
        set(view, "PositionX", std::to_string(legend_x));
        set(view, "PositionY", std::to_string(b.y));
        set(view, "Width", std::to_string(b.cell * colours));
        set(view, "Height", std::to_string(legend_bar));
        set(view, "Format", "\" \"");  // the names below the bar say it all
        if (k > 0) {
            set(view, "LineWidth", "5");
            set(view, "LineType", "1");
        }
    }
    set(edge_views + 1, "ShowScale", "0");
    return text;
}

// Copies bytes [from, to) of in to the end of out, in the kernel where it can.
bool append_range(int in, off_t from, off_t to, int out) {
    off_t at = from;
    while (at < to) {
        const ssize_t n = ::copy_file_range(in, &at, out, nullptr, static_cast<std::size_t>(to - at), 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL)) return false;
        char buffer[1 << 16];  // a file system without copy_file_range
        while (at < to) {
            const ssize_t r = ::pread(in, buffer, std::min<off_t>(sizeof buffer, to - at), at);
            if (r <= 0 || ::write(out, buffer, static_cast<std::size_t>(r)) != r) return false;
            at += r;
        }
    }
    return true;
}

// The byte ranges of a part that go into the joined view: its first line
// 'View "name" {', and the element lines between it and the closing '};'.
struct part_layout {
    off_t header_end = 0;
    off_t body_end = 0;
};

bool layout_of(int fd, part_layout &layout) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    char head[4096];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    const char *newline = n > 0 ? static_cast<const char *>(std::memchr(head, '\n', static_cast<std::size_t>(n))) : nullptr;
    char tail[3];
    if (newline == nullptr || st.st_size < 3 || ::pread(fd, tail, 3, st.st_size - 3) != 3 ||
        std::memcmp(tail, "};\n", 3) != 0)
        return false;
    layout.header_end = newline - head + 1;
    layout.body_end = st.st_size - 3;
    return layout.body_end >= layout.header_end;
}

// Enough triangles per writer that starting Gmsh is a small part of its work.
constexpr std::size_t triangles_per_writer = 50000;

}  // namespace

// Runs job in a child process; false when none could be started.
template <class Job>
bool spawn(Job &&job, std::vector<pid_t> &children) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        int status = 0;
        try {
            job();
        } catch (const std::exception &e) {
            // write(2), not stdio: another thread may have held standard
            // error's lock when the process was forked.
            const std::string line = std::string("kestrom: picture: ") + e.what() + "\n";
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
            status = 1;
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    children.push_back(pid);
    return true;
}

picture_writer::picture_writer(const std::string &path, const prep::prepared_mesh &mesh)
    : path_(path), edge_views_file_(path + ".edges.pos"), legend_file_(path + ".legend.pos"),
      colours_(face_colours(mesh)) {
    const node_lookup node(mesh);
    const std::vector<face_colour> &colours = colours_;
    std::string view_name = "region_pair";
    for (std::size_t i = 0; i < colours.size(); ++i)
        view_name += "_" + std::to_string(i) + "=" + face_colour_name(colours[i]);

    // Gmsh writes a view at a few microseconds a triangle, on one core: the
    // triangles are split among writer processes, each with a Gmsh of its
    // own, and their parts of the one view joined in order. A writer that
    // Gmsh kills fails the picture, not the program. Cores are left for the
    // passes and the arrays, which run meanwhile, and for the machine's
    // other work: at most 8 writers.
    const std::size_t triangles = mesh.triangles.size();
    const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
    const std::size_t writers = std::max<std::size_t>(
        1, std::min({cores - 1, std::size_t{8}, triangles / triangles_per_writer}));
    started_all_ = true;
    for (std::size_t k = 0; k < writers && started_all_; ++k) {
        // Gmsh picks the format by the extension.
        const std::string file = path + ".part" + std::to_string(k) + ".pos";
        const std::size_t first = triangles * k / writers, last = triangles * (k + 1) / writers;
        started_all_ = spawn([&] { write_triangles(file, first, last, mesh, node, colours, view_name); },
                             children_);
        if (started_all_) files_.push_back(file);
    }
}

void picture_writer::add_edge_views(const prep::prepared_mesh &mesh,
                                    const std::vector<core::classified_junction> &junctions,
                                    const core::warning_log &warnings) {
    junction_view_ = !junctions.empty();
    edge_views_ = int{junction_view_} + int{!warnings.empty()};
    const std::vector<legend_block> blocks = legend_layout(colours_, junction_view_, !warnings.empty());
    started_all_ = started_all_ && spawn(
                                       [&] {
                                           write_edge_views(edge_views_file_, mesh, junctions, warnings);
                                           write_legend(legend_file_, blocks);
                                       },
                                       children_);
}

void picture_writer::add_block(const std::function<void(const std::string &file)> &write) {
    const std::string file = path_ + ".block" + std::to_string(blocks_.size()) + ".pos";
    blocks_.push_back(file);
    started_all_ = started_all_ && spawn([&] { write(file); }, children_);
}

bool picture_writer::wait() {
    bool ok = started_all_;
    for (pid_t pid : children_) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    children_.clear();
    return ok;
}

picture_writer::~picture_writer() {
    wait();
    remove_parts();
}

void picture_writer::remove_parts() {
    for (const std::string &f : files_) std::remove(f.c_str());
    std::remove(edge_views_file_.c_str());
    std::remove(legend_file_.c_str());
    for (const std::string &f : blocks_) std::remove(f.c_str());
    files_.clear();
    blocks_.clear();
}

void picture_writer::finish() {
    bool ok = wait();
    const int out = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok = ok && out >= 0;
    // A file written whole: absent when it has nothing to hold.
    auto append_file = [&](const std::string &file, bool needed) {
        const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (in < 0) return !needed;
        const bool copied = ::fstat(in, &st) == 0 && append_range(in, 0, st.st_size, out);
        ::close(in);
        return copied;
    };
    // The edge views as written; then one face view: the first part's
    // header line, every part's element lines, one closing line; then the
    // legend and the options.
    ok = ok && append_file(edge_views_file_, edge_views_ > 0);
    for (std::size_t k = 0; ok && k < files_.size(); ++k) {
        const int in = ::open(files_[k].c_str(), O_RDONLY | O_CLOEXEC);
        part_layout layout;
        ok = in >= 0 && layout_of(in, layout) &&
             append_range(in, k == 0 ? 0 : layout.header_end, layout.body_end, out);
        if (in >= 0) ::close(in);
    }
    ok = ok && ::write(out, "};\n", 3) == 3;
    ok = ok && append_file(legend_file_, true);
    if (ok) {
        const std::string options =
            view_options(legend_layout(colours_, junction_view_, edge_views_ > int{junction_view_}),
                         edge_views_);
        ok = ::write(out, options.data(), options.size()) == static_cast<ssize_t>(options.size());
    }
    for (const std::string &block : blocks_) ok = ok && append_file(block, true);
    if (out >= 0 && ::close(out) != 0) ok = false;
    remove_parts();
    if (!ok) throw std::runtime_error("Gmsh could not write the picture " + path_);
}

}  // namespace kestrom::cli
