#include "prep_fixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <unistd.h>

namespace prep_test {

namespace fs = std::filesystem;

scratch_folder::scratch_folder() {
    std::string pattern = (fs::temp_directory_path() / "kestrom-prep-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
    dir_ = pattern;
}

scratch_folder::~scratch_folder() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::string scratch_folder::write(const std::string &name, const std::string &text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return path(name);
}

std::string scratch_folder::mesh(const std::string &geo, const std::string &name,
                                 const std::string &format) const {
    const std::string command =
        "gmsh -2 '" + path(geo) + "' -format " + format + " -o '" + path(name) + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("gmsh failed: " + command);
    return path(name);
}

prep::progress heard::progress() {
    prep::progress p;
    p.say = [this](const std::string &m) { notes.push_back(m); };
    return p;
}

bool heard::any_contains(const std::string &words) const {
    for (const std::string &n : notes)
        if (n.find(words) != std::string::npos) return true;
    return false;
}

prep::model hand_model(const std::vector<std::array<double, 3>> &points,
                       const std::vector<std::array<int64_t, 3>> &triangles, std::vector<int64_t> tags,
                       std::vector<int32_t> surfaces) {
    prep::model m;
    for (std::size_t i = 0; i < points.size(); ++i) {
        m.node_tags.push_back(tags.empty() ? static_cast<int64_t>(i + 1) : tags[i]);
        m.node_coordinates.insert(m.node_coordinates.end(), points[i].begin(), points[i].end());
    }
    m.triangle_nodes = triangles;
    if (surfaces.empty()) surfaces.assign(triangles.size(), 1);
    m.triangle_surface = surfaces;
    std::vector<int32_t> distinct(surfaces);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (int32_t s : distinct) m.surfaces.push_back({s, {}});
    return m;
}

int wrong_sides(const prep::prepared_mesh &mesh,
                const std::function<int32_t(const std::array<double, 3> &)> &region_at, double offset) {
    std::map<int64_t, std::array<double, 3>> at;
    for (std::size_t i = 0; i < mesh.node_tags.size(); ++i)
        at[mesh.node_tags[i]] = {mesh.node_coordinates[3 * i], mesh.node_coordinates[3 * i + 1],
                                 mesh.node_coordinates[3 * i + 2]};
    int wrong = 0;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        const auto &p1 = at[mesh.triangle_nodes[t][0]], &p2 = at[mesh.triangle_nodes[t][1]],
                   &p3 = at[mesh.triangle_nodes[t][2]];
        std::array<double, 3> u{}, v{}, n{}, ahead{}, behind{};
        for (int k = 0; k < 3; ++k) {
            u[k] = p2[k] - p1[k];
            v[k] = p3[k] - p1[k];
        }
        n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; ++k) {
            const double c = (p1[k] + p2[k] + p3[k]) / 3;
            ahead[k] = c + offset * n[k] / length;
            behind[k] = c - offset * n[k] / length;
        }
        const mesh_triangle &r = mesh.triangles[t];
        if (r.region_a != region_at(behind) || r.region_b != region_at(ahead)) {
            if (++wrong <= 3)
                ADD_FAILURE() << "triangle " << t + 1 << " of surface " << r.surface_tag << ": sides "
                              << r.region_a << " | " << r.region_b << ", expected " << region_at(behind)
                              << " | " << region_at(ahead);
        }
    }
    return wrong;
}

std::string error_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const prep::model_error &e) {
        return e.what();
    }
    return "";
}

}  // namespace prep_test
