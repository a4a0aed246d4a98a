// What the check counts, before it is put in words: the internal result of
// one pass over the triangles and one over the edges.
#pragma once

#include "kestrom/check.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kestrom::check {

constexpr double light_speed = 299792458.0;  // m/s
constexpr double infinite = std::numeric_limits<double>::infinity();
constexpr std::size_t slivers_named = 5;  // per surface, in a reason

// The length a region's field varies on at frequency_hz, in metres: 2π/|k|
// with k = k0 √(εμ) complex, that is c / (f √(|ε| |μ|)). For a lossless
// dielectric it is the wavelength; for a lossy or negative-ε medium, where
// Re √(εμ) may be tiny, it is 2π times the length the field decays or
// oscillates on. Infinite or 0 when the arithmetic overflows.
double wavelength_in(const material &m, double frequency_hz);

// A region: its material and wavelength, and the edges where it takes basis
// functions, measured against its own wavelength.
struct region_stat {
    region_entry entry;
    material m;
    bool given = false;
    double wavelength = infinite;  // metres; infinite when metal-filled
    int64_t edges = 0, over_tenth = 0;
    double longest = 0;
    int64_t longest_edge = 0;  // its number, 0 when none
};

// A surface entity: its triangles and slivers, and its edges measured
// against the shortest wavelength of the regions on its own sides.
struct surface_stat {
    int32_t tag;
    std::string name;
    int32_t region_a = 0, region_b = 0;  // of its first triangle
    double wavelength = infinite;        // the shortest of its sides' regions that take basis functions
    int32_t wavelength_region = -1;
    int64_t triangles = 0, edges = 0, over_tenth = 0, over_fifth = 0, slivers = 0;
    double longest = 0;
    std::vector<int32_t> first_slivers;  // at most slivers_named
};

// Everything counted: per region (ascending by number), per surface with
// triangles (ascending by tag), and over the edges that some region takes
// basis functions on.
struct tally {
    std::vector<region_stat> regions;
    std::vector<surface_stat> surfaces;
    int64_t measured = 0, over_tenth = 0, over_fifth = 0, under_thousandth = 0;
    double shortest = 0, shortest_wavelengths = 0, longest = 0, longest_wavelengths = 0;
    int64_t shortest_edge = 0, longest_edge = 0;
    std::vector<float> triangle_ratio;  // as in measurement
    std::vector<int32_t> slivers;       // every sliver, ascending
};

// Counts every triangle and edge of mesh for the settings, on up to 8
// threads; the settings are valid (validate()). Throws input_error for a
// triangle whose region is not in mesh.regions or an edge that names a
// triangle the mesh lacks or holds more triangles than its row, and
// std::runtime_error for a node tag without coordinates.
tally tally_mesh(const mesh_arrays &mesh, const settings &s);

}  // namespace kestrom::check
