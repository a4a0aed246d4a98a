#include "check_view.hpp"

#include "kestrom/node_lookup.hpp"
#include "npy.hpp"
#include "pos_format.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kestrom::program {

namespace {

// Cool colours below the limit, warm ones above it, in steps of 0.25: the
// scale runs from 0 to 2, and values beyond 2 take the last colour.
const char *const ratio_colours =
    "{49,54,149},{69,117,180},{116,173,209},{171,217,233},"
    "{254,224,144},{253,174,97},{244,109,67},{165,0,38}";
constexpr int ratio_steps = 8;
constexpr double ratio_top = 2.0;

}  // namespace

std::string write_check_views(const std::string &path, const prep::prepared_mesh &mesh,
                              const std::vector<float> &ratio, const std::vector<int32_t> &slivers) {
    const check::node_lookup node(mesh.node_tags.data(), static_cast<int64_t>(mesh.node_tags.size()),
                                  mesh.node_coordinates.data());
    const std::size_t triangles = mesh.triangles.size();
    std::string bytes = pos::binary_triangles_head("check:longest_edge_over_tenth_wavelength",
                                                   static_cast<int64_t>(triangles));
    const std::size_t head = bytes.size();
    bytes.resize(head + triangles * pos::binary_triangle_doubles * sizeof(double));
    for (std::size_t t = 0; t < triangles; ++t) {
        const double *const corner[3] = {node(mesh.triangle_nodes[t][0]), node(mesh.triangle_nodes[t][1]),
                                         node(mesh.triangle_nodes[t][2])};
        double numbers[pos::binary_triangle_doubles];
        pos::encode_triangle(numbers, corner, ratio[t]);
        std::memcpy(&bytes[head + t * sizeof numbers], numbers, sizeof numbers);
    }
    bytes += pos::binary_tail;
    write_file(path, bytes.data(), bytes.size());

    std::string text = "// The model check: each triangle's longest side over a tenth of its wavelength.\n";
    text += pos::merge_line(path.substr(path.find_last_of('/') + 1));
    std::vector<pos::line_element> lines;
    for (int32_t number : slivers) {
        const auto &nodes = mesh.triangle_nodes[static_cast<std::size_t>(number - 1)];
        for (int k = 0; k < 3; ++k)
            lines.push_back({node(nodes[static_cast<std::size_t>(k)]),
                             node(nodes[static_cast<std::size_t>((k + 1) % 3)]), 1.0});
    }
    pos::append_line_view(text, "check:slivers", lines);

    text += "// How the check's views are shown.\n";
    const int views = slivers.empty() ? 1 : 2;
    auto set = [&](int view, const std::string &option, const std::string &value) {
        text += "View[PostProcessing.NbViews - " + std::to_string(views - view) + "]." + option + " = " +
                value + ";\n";
    };
    set(0, "Name", "\"check:longest_edge/(wavelength/10),_over_1_too_long\"");
    set(0, "IntervalsType", "3");
    set(0, "NbIso", std::to_string(ratio_steps));
    set(0, "RangeType", "2");
    set(0, "CustomMin", "0");
    set(0, "CustomMax", std::to_string(ratio_top));
    set(0, "SaturateValues", "1");
    set(0, "ShowElement", "1");
    set(0, "Light", "0");  // the colours as the scale shows them, whichever way a face turns
    set(0, "ColorTable", std::string("{") + ratio_colours + "}");
    set(0, "Format", "\"%.2g\"");
    if (views == 2) {
        set(1, "Name", "\"check:slivers\"");
        set(1, "ColorTable", "{{255,0,255}}");
        set(1, "LineWidth", "4");
        set(1, "ShowScale", "0");
    }
    // The faces by region pair and their legend, the two views before this
    // block, lie under the check's colours: hidden, a click away.
    set(-1, "Visible", "0");
    set(-2, "Visible", "0");
    return text;
}

}  // namespace kestrom::program
