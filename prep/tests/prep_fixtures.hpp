// Small models for the preparation tests: files written into a fresh
// folder, meshes made by the gmsh program, models built by hand, and the
// check that a triangle's sides are the regions that lie there.
#pragma once

#include "kestrom/prep.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace prep_test {

namespace prep = kestrom::prep;

// A folder that exists for one test and is removed after it.
class scratch_folder {
public:
    scratch_folder();
    ~scratch_folder();
    scratch_folder(const scratch_folder &) = delete;
    scratch_folder &operator=(const scratch_folder &) = delete;

    // Writes text into a file of this folder and returns its path.
    std::string write(const std::string &name, const std::string &text) const;
    // Meshes a .geo of this folder in 2D with the gmsh program into
    // `name` in the given MSH format ("msh41", "msh22").
    std::string mesh(const std::string &geo, const std::string &name,
                     const std::string &format = "msh41") const;
    std::string path(const std::string &name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

// Progress that keeps every message said.
struct heard {
    std::vector<std::string> notes;
    prep::progress progress();
    bool any_contains(const std::string &words) const;
};

// A model of sheets only (no volumes), built by hand: node i + 1 at
// points[i] unless tags are given, every triangle on surface 1 unless
// surfaces are given.
prep::model hand_model(const std::vector<std::array<double, 3>> &points,
                       const std::vector<std::array<int64_t, 3>> &triangles, std::vector<int64_t> tags = {},
                       std::vector<int32_t> surfaces = {});

// Checks every triangle of mesh: the region just off it along its normal
// (p2 - p1) x (p3 - p1) must be region_b and the region just behind it
// region_a, with region_at telling the region of a point. Returns the
// number of triangles whose sides are wrong (and reports the first few).
int wrong_sides(const prep::prepared_mesh &mesh,
                const std::function<int32_t(const std::array<double, 3> &)> &region_at, double offset);

// The message of the model_error that f throws, "" when it throws none.
std::string error_of(const std::function<void()> &f);

}  // namespace prep_test
