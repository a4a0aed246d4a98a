#include "mesh_size_note.hpp"

#include "words/words.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace kestrom::prep {

namespace {

std::string length_words(double length) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", length);
    return text;
}

}  // namespace

std::optional<message> mesh_size_note(const model &m, const mesh_index &ix, double mesh_size) {
    if (!(mesh_size > 0)) return std::nullopt;
    // Squared lengths, compared against (2h)^2: no root per edge.
    const double limit = 4 * mesh_size * mesh_size;
    std::map<int32_t, double> longest;  // over the limit only, by surface
    const double *xyz = m.node_coordinates.data();
    for (std::size_t t = 0; t < ix.corners.size(); ++t) {
        const std::array<int32_t, 3> &c = ix.corners[t];
        double most = 0;
        for (int k = 0; k < 3; ++k) {
            const double *a = xyz + 3 * static_cast<std::size_t>(c[k]);
            const double *b = xyz + 3 * static_cast<std::size_t>(c[(k + 1) % 3]);
            const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
            most = std::max(most, dx * dx + dy * dy + dz * dz);
        }
        if (most > limit) {
            double &l = longest[m.triangle_surface[t]];
            l = std::max(l, most);
        }
    }
    if (longest.empty()) return std::nullopt;
    std::vector<int32_t> surfaces;
    double most = 0;
    for (const auto &[surface, l] : longest) {
        surfaces.push_back(surface);
        most = std::max(most, l);
    }
    const bool one = surfaces.size() == 1;
    message note(std::string(one ? "surface " : "surfaces ") + words::joined(surfaces, 12) +
                 (one ? " has" : " have") + " edges up to " + length_words(std::sqrt(most)) +
                 " long, over twice the size asked for (");
    note += message::named(option::mesh_size, length_words(mesh_size));
    note += std::string("): the model fixes ") + (one ? "its" : "their") +
            " mesh itself (transfinite or extruded curves, or sizes of its own), which the mesh size "
            "does not change";
    return note;
}

}  // namespace kestrom::prep
