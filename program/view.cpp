#include "view.hpp"

#include "kestrom/node_lookup.hpp"
#include "npy.hpp"
#include "pos_format.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace kestrom::program {

face_colour colour_of(const mesh_triangle &t) {
    // A metal face is the same surface whichever way its triangles face.
    if (t.face_kind == FACE_METAL || t.face_kind == FACE_METAL_QUIET)
        return {std::max(t.region_a, t.region_b), std::min(t.region_a, t.region_b), t.face_kind};
    return {t.region_a, t.region_b, t.face_kind};
}

std::vector<face_colour> face_colours(const prep::prepared_mesh &mesh) {
    std::vector<face_colour> colours;
    for (const mesh_triangle &t : mesh.triangles) {
        const face_colour c = colour_of(t);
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

std::string face_colour_regions(const face_colour &c, const std::vector<prep::region_info> &regions) {
    const auto name_of = [&](int32_t region) -> std::string {
        for (const prep::region_info &r : regions)
            if (r.region == region && !r.name.empty()) return r.name;
        return "-";
    };
    return name_of(c.region_a) + "|" + name_of(c.region_b);
}

namespace {

// Writes bytes at offset at of fd, all of them or throws.
void write_at(int fd, const char *p, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) throw std::runtime_error(std::strerror(w < 0 ? errno : ENOSPC));
        p += w;
        n -= static_cast<std::size_t>(w);
        at += w;
    }
}

// The legend: one colour bar per view, stacked at the top left of the
// window in pixels from its top left corner, each colour named below its
// cell. Faces first, then junction classes, then warned edges.
struct legend_block {
    std::string title;
    std::vector<std::string> labels;  // one per colour, lowest value first
    std::vector<std::string> names;   // below the bar, one per colour; or none
    std::string colour_table;         // the view's ColorTable option
    double first_value;               // the value of the first colour
    int y;                            // bottom of the bar
    int cell;                         // width of one colour's cell
};
// PositionY is the bottom of a bar; a string's y its baseline.
constexpr int legend_x = 20, legend_top = 70, legend_bar = 14, legend_step = 85;
// The names below a bar, and the room they take.
constexpr int legend_names_below = 14, legend_names_step = 16;

// Colours far apart, light enough to see the thick edges through; the
// last number is the opacity.
const char *const face_palette[] = {"{23,190,207,110}",  "{255,215,0,110}",   "{150,150,150,110}",
                                    "{247,129,191,110}", "{188,189,34,110}",  "{148,103,189,110}",
                                    "{140,86,75,110}",   "{255,187,120,110}", "{0,128,128,110}",
                                    "{197,176,213,110}", "{210,180,140,110}", "{158,218,229,110}"};

// An edge view's classes: its value k is the k-th of those present.
struct edge_class {
    const char *name;
    const char *colour;
};
const edge_class junction_classes[] = {
    {"single_region", "{0,0,220}"}, {"all_interface", "{0,160,0}"}, {"mixed", "{230,0,0}"}};
const edge_class warned_kinds[] = {{"superfluous_metal", "{255,120,0}"},
                                   {"redundant_interface", "{200,0,200}"}};

// The legend block of an edge view with the classes present (indices into
// classes), or none when no class is.
void add_edge_block(std::vector<legend_block> &blocks, const char *title, const edge_class *classes,
                    const std::vector<int> &present) {
    if (present.empty()) return;
    legend_block b{title, {}, {}, "", 1, 0, 0};
    for (int c : present) {
        b.labels.push_back(classes[c].name);
        b.colour_table += (b.colour_table.empty() ? "" : ",") + std::string(classes[c].colour);
    }
    blocks.push_back(b);
}

// The view name of an edge view: its values and what they stand for.
std::string edge_view_name(const char *prefix, const edge_class *classes, const std::vector<int> &present) {
    std::string name = prefix;
    for (std::size_t k = 0; k < present.size(); ++k)
        name += "_" + std::to_string(k + 1) + "=" + classes[present[k]].name;
    return name;
}

std::vector<legend_block> legend_layout(const std::vector<face_colour> &colours,
                                        const std::vector<prep::region_info> &regions,
                                        const std::vector<int> &junctions, const std::vector<int> &warned) {
    std::vector<legend_block> blocks;
    legend_block faces{"faces:region_a|region_b", {}, {}, "", 0, 0, 0};
    bool named = false;
    for (const prep::region_info &r : regions) named = named || !r.name.empty();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        faces.labels.push_back(face_colour_name(colours[i]));
        if (named) faces.names.push_back(face_colour_regions(colours[i], regions));
        faces.colour_table += (i ? "," : "") + std::string(face_palette[i % std::size(face_palette)]);
    }
    blocks.push_back(faces);
    add_edge_block(blocks, "junction_edges", junction_classes, junctions);
    add_edge_block(blocks, "warned_edges", warned_kinds, warned);
    for (std::size_t k = 0, y = legend_top; k < blocks.size(); ++k) {
        blocks[k].y = static_cast<int>(y);
        y += legend_step + (blocks[k].names.empty() ? 0 : legend_names_step);
        std::size_t longest = 3;
        for (const std::string &l : blocks[k].labels) longest = std::max(longest, l.size());
        for (const std::string &l : blocks[k].names) longest = std::max(longest, l.size());
        // Gmsh centres the title over the bar: the bar is at least as wide.
        const auto colours = static_cast<int>(blocks[k].labels.size());
        const int title = 7 * static_cast<int>(blocks[k].title.size()) + 20;
        blocks[k].cell = std::max(7 * static_cast<int>(longest) + 14, (title + colours - 1) / colours);
    }
    return blocks;
}

// The view of the edges with a value each, as lines between their end nodes.
void append_edges(std::string &text, const std::string &name, const prep::prepared_mesh &mesh,
                  const check::node_lookup &node, const std::vector<std::pair<int32_t, double>> &edges) {
    std::vector<pos::line_element> lines;
    lines.reserve(edges.size());
    for (const auto &[edge, value] : edges) {
        const int32_t *row = mesh.edges.data() + static_cast<std::size_t>(edge - 1) * mesh.edge_columns;
        lines.push_back({node(row[EDGE_NODE_1]), node(row[EDGE_NODE_2]), value});
    }
    pos::append_line_view(text, name, lines);
}

// The legend's names, as screen strings of a view of their own, from block
// `first` on.
std::string legend_view(const std::vector<legend_block> &blocks, const std::string &name = "legend",
                        std::size_t first = 0) {
    std::vector<pos::screen_label> labels;
    for (std::size_t k = first; k < blocks.size(); ++k) {
        const legend_block &b = blocks[k];
        const auto centre = [&](std::size_t i) { return legend_x + (static_cast<double>(i) + 0.5) * b.cell; };
        for (std::size_t i = 0; i < b.labels.size(); ++i)
            labels.push_back({centre(i), double(b.y - 20), b.labels[i]});
        for (std::size_t i = 0; i < b.names.size(); ++i)
            labels.push_back({centre(i), double(b.y + legend_names_below), b.names[i]});
    }
    std::string text;
    pos::append_label_view(text, name, labels);
    return text;
}

// The triangles first..last of the face view, each at its place in the
// binary file: buffered, so that each write covers many triangles.
void write_triangles(int fd, off_t at, std::size_t first, std::size_t last, const prep::prepared_mesh &mesh,
                     const check::node_lookup &node, const std::vector<face_colour> &colours,
                     const std::atomic<bool> &stopping) {
    constexpr std::size_t per_write = 4096;
    std::vector<double> buffer(per_write * pos::binary_triangle_doubles);
    for (std::size_t t = first; t < last && !stopping;) {
        const std::size_t n = std::min(per_write, last - t);
        double *out = buffer.data();
        for (std::size_t k = 0; k < n; ++k, ++t, out += pos::binary_triangle_doubles) {
            const mesh_triangle &tri = mesh.triangles[t];
            const auto colour = std::lower_bound(colours.begin(), colours.end(), colour_of(tri));
            const double *const corner[3] = {node(mesh.triangle_nodes[t][0]), node(mesh.triangle_nodes[t][1]),
                                             node(mesh.triangle_nodes[t][2])};
            pos::encode_triangle(out, corner, static_cast<double>(colour - colours.begin()));
        }
        write_at(fd, reinterpret_cast<const char *>(buffer.data()),
                 n * pos::binary_triangle_doubles * sizeof(double), at);
        at += static_cast<off_t>(n * pos::binary_triangle_doubles * sizeof(double));
    }
}

// The option lines that follow the views: views are counted back from the
// last one, so that the file can be opened after other views.
std::string view_options(const std::vector<legend_block> &blocks, int edge_views) {
    const int views = edge_views + 2;
    std::string text = "// How the views above are shown.\n";
    auto set = [&](int view, const std::string &option, const std::string &value) {
        text += "View[PostProcessing.NbViews - " + std::to_string(views - view) + "]." + option + " = " +
                value + ";\n";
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

// Enough triangles per thread that starting it is a small part of its work.
constexpr std::size_t triangles_per_thread = 250000;

}  // namespace

picture_writer::picture_writer(const std::string &path, const prep::prepared_mesh &mesh)
    : path_(path),
      faces_path_(path.substr(0, path.find_last_of('/') + 1) + faces_file_name),
      colours_(face_colours(mesh)),
      regions_(mesh.regions) {
    const int fd = ::open(faces_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + faces_path_ + ": " + std::strerror(errno));
    // The threads share the node index and the file, which the last of
    // them to finish closes.
    struct shared_state {
        shared_state(int f, const prep::prepared_mesh &m)
            : fd(f),
              node(m.node_tags.data(), static_cast<int64_t>(m.node_tags.size()), m.node_coordinates.data()) {}
        ~shared_state() { ::close(fd); }
        int fd;
        check::node_lookup node;
    };
    std::shared_ptr<shared_state> shared;
    try {
        shared = std::make_shared<shared_state>(fd, mesh);
    } catch (...) {
        ::close(fd);
        throw;
    }
    const std::size_t triangles = mesh.triangles.size();
    const std::string head = pos::binary_triangles_head("region_pair", static_cast<int64_t>(triangles));
    const auto body = static_cast<off_t>(head.size());
    const off_t end = body + static_cast<off_t>(triangles * pos::binary_triangle_doubles * sizeof(double));
    // Encoding a triangle costs about as much as copying its bytes: a few
    // threads, beside the passes, are enough.
    const std::size_t threads =
        std::max<std::size_t>(1, std::min<std::size_t>(4, triangles / triangles_per_thread));
    try {
        for (std::size_t k = 0; k < threads; ++k) {
            const std::size_t first = triangles * k / threads, last = triangles * (k + 1) / threads;
            const off_t at = body + static_cast<off_t>(first * pos::binary_triangle_doubles * sizeof(double));
            threads_.emplace_back([this, shared, &mesh, head, at, end, first, last, k] {
                try {
                    if (k == 0) {
                        write_at(shared->fd, head.data(), head.size(), 0);
                        write_at(shared->fd, pos::binary_tail, std::strlen(pos::binary_tail), end);
                    }
                    write_triangles(shared->fd, at, first, last, mesh, shared->node, colours_, stopping_);
                } catch (const std::exception &e) {
                    const std::lock_guard<std::mutex> lock(failure_mutex_);
                    if (failure_.empty()) failure_ = e.what();
                    stopping_ = true;
                }
            });
        }
    } catch (...) {
        stop();  // a thread that could not be started: the others are joined
        throw;
    }
}

void picture_writer::add_edge_views(const prep::prepared_mesh &mesh,
                                    const std::vector<core::classified_junction> &junctions,
                                    const core::warning_log &warnings) {
    // Each edge view names, and colours, only the classes it holds.
    bool has_class[3] = {false, false, false};
    for (const core::classified_junction &j : junctions) has_class[static_cast<int>(j.kind) - 1] = true;
    int value_of_class[3] = {0, 0, 0};
    junction_classes_.clear();
    for (int c = 0; c < 3; ++c)
        if (has_class[c]) {
            junction_classes_.push_back(c);
            value_of_class[c] = static_cast<int>(junction_classes_.size());
        }
    warned_kinds_.clear();
    if (!warnings.superfluous_metal.empty()) warned_kinds_.push_back(0);
    if (!warnings.redundant_interface.empty()) warned_kinds_.push_back(1);
    edge_view_count_ = int{!junction_classes_.empty()} + int{!warned_kinds_.empty()};
    edge_views_.clear();
    if (edge_view_count_ == 0) return;
    const check::node_lookup node(mesh.node_tags.data(), static_cast<int64_t>(mesh.node_tags.size()),
                                  mesh.node_coordinates.data());
    std::vector<std::pair<int32_t, double>> lines;
    for (const core::classified_junction &j : junctions)
        lines.emplace_back(j.edge, value_of_class[static_cast<int>(j.kind) - 1]);
    append_edges(edge_views_, edge_view_name("junction_class", junction_classes, junction_classes_), mesh,
                 node, lines);
    lines.clear();
    const double superfluous = 1, redundant = warnings.superfluous_metal.empty() ? 1 : 2;
    for (int32_t e : warnings.superfluous_metal) lines.emplace_back(e, superfluous);
    for (int32_t e : warnings.redundant_interface) lines.emplace_back(e, redundant);
    append_edges(edge_views_, edge_view_name("warned_edge", warned_kinds, warned_kinds_), mesh, node, lines);
}

void picture_writer::stop() {
    stopping_ = true;
    for (std::thread &t : threads_)
        if (t.joinable()) t.join();
}

picture_writer::~picture_writer() { stop(); }

void picture_writer::finish() {
    for (std::thread &t : threads_) t.join();
    threads_.clear();
    if (!failure_.empty()) throw std::runtime_error("cannot write the picture: " + failure_);
    const std::vector<legend_block> blocks =
        legend_layout(colours_, regions_, junction_classes_, warned_kinds_);
    // The edge views first, so that Gmsh draws them before the see-through
    // faces; the face view, which holds each triangle's colour number; the
    // legend; the options.
    std::string text = edge_views_;
    text += "// The triangles coloured by face:";
    for (std::size_t i = 0; i < colours_.size(); ++i)
        text += " " + std::to_string(i) + "=" + face_colour_name(colours_[i]);
    text += "\n" + pos::merge_line(faces_file_name);
    text += legend_view(blocks);
    text += view_options(blocks, edge_view_count_);
    text += more_views_;
    // The check's views hide the legend with the faces it names; the edge
    // scales stay in sight, and their names come again after the check.
    if (!more_views_.empty() && blocks.size() > 1) {
        text += legend_view(blocks, "check:edge_legend", 1);
        text += "View[PostProcessing.NbViews - 1].ShowScale = 0;\n";
    }
    write_file(path_, text.data(), text.size());
}

}  // namespace kestrom::program
