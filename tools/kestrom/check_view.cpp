#include "check_view.hpp"

#include <gmsh.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace kestrom::cli {

namespace {

// Coordinates of a node by its tag; the prepared mesh's tags ascend.
const double *coordinates(const prep::prepared_mesh &mesh, int64_t tag) {
    const auto at = std::lower_bound(mesh.node_tags.begin(), mesh.node_tags.end(), tag);
    if (at == mesh.node_tags.end() || *at != tag)
        throw std::runtime_error("node " + std::to_string(tag) + " has no coordinates");
    return &mesh.node_coordinates[static_cast<std::size_t>(3 * (at - mesh.node_tags.begin()))];
}

// Cool colours below the limit, warm ones above it, in steps of 0.25: the
// scale runs from 0 to 2, and values beyond 2 take the last colour.
const char *const ratio_colours =
    "{49,54,149},{69,117,180},{116,173,209},{171,217,233},"
    "{254,224,144},{253,174,97},{244,109,67},{165,0,38}";
constexpr int ratio_steps = 8;
constexpr double ratio_top = 2.0;

}  // namespace

void write_check_views(const std::string &file, const prep::prepared_mesh &mesh,
                       const std::vector<float> &ratio, const std::vector<int32_t> &slivers) {
    gmsh::initialize(0, nullptr, false);
    struct finalize_on_exit {
        ~finalize_on_exit() { gmsh::finalize(); }
    } finalize;
    gmsh::option::setNumber("General.Terminal", 0);
    // Gmsh's list data: all x, then all y, then all z, then a value per node.
    std::vector<double> data;
    data.reserve(mesh.triangles.size() * 12);
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        const double *p[3];
        for (int k = 0; k < 3; ++k) p[k] = coordinates(mesh, mesh.triangle_nodes[t][static_cast<std::size_t>(k)]);
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 0; k < 3; ++k) data.push_back(p[k][axis]);
        for (int k = 0; k < 3; ++k) data.push_back(ratio[t]);
    }
    // View names carry no blanks: Gmsh drops them when it reads a view back.
    const int longest = gmsh::view::add("check:longest_edge_over_tenth_wavelength");
    gmsh::view::addListData(longest, "ST", static_cast<int>(mesh.triangles.size()), data);
    gmsh::view::write(longest, file);
    if (!slivers.empty()) {
        data.clear();
        for (int32_t number : slivers) {
            const auto &nodes = mesh.triangle_nodes[static_cast<std::size_t>(number - 1)];
            for (int k = 0; k < 3; ++k) {
                const double *a = coordinates(mesh, nodes[static_cast<std::size_t>(k)]);
                const double *b = coordinates(mesh, nodes[static_cast<std::size_t>((k + 1) % 3)]);
                for (int axis = 0; axis < 3; ++axis) data.insert(data.end(), {a[axis], b[axis]});
                data.insert(data.end(), {1.0, 1.0});
            }
        }
        const int marked = gmsh::view::add("check:slivers");
        gmsh::view::addListData(marked, "SL", static_cast<int>(3 * slivers.size()), data);
        gmsh::view::write(marked, file, true);
    }

    std::string text = "// How the check's views above are shown.\n";
    const int views = slivers.empty() ? 1 : 2;
    auto set = [&](int view, const std::string &option, const std::string &value) {
        text += "View[PostProcessing.NbViews - " + std::to_string(views - view) + "]." + option +
                " = " + value + ";\n";
    };
    set(0, "Name", "\"check:longest_edge/(wavelength/10),_over_1_too_long\"");
    set(0, "IntervalsType", "3");
    set(0, "NbIso", std::to_string(ratio_steps));
    set(0, "RangeType", "2");
    set(0, "CustomMin", "0");
    set(0, "CustomMax", std::to_string(ratio_top));
    set(0, "SaturateValues", "1");
    set(0, "ShowElement", "1");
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
    std::FILE *out = std::fopen(file.c_str(), "a");
    if (out == nullptr || std::fputs(text.c_str(), out) < 0 || std::fclose(out) != 0)
        throw std::runtime_error("cannot write " + file);
}

}  // namespace kestrom::cli
