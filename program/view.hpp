// basis.pos: Gmsh post-processing views that show the model as the passes
// saw it. Its views, in this order: junction edges by class and the edges
// that were warned about (each only when there are any), triangles coloured
// by face (the pair of regions on their two sides and whether the face is
// metal), and a legend naming every colour. Option lines after the views
// give each view discrete colours and its own place on the screen, and draw
// the edges through the see-through faces, so that
// `gmsh mesh.msh DIR/basis.pos` opens it readable. The triangles, many, are
// in Gmsh's binary format in a file of their own beside it, which basis.pos
// merges; the rest is text.
#pragma once

#include "kestrom/prep.hpp"
#include "passes/passes.hpp"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace kestrom::program {

// What gives a triangle its colour: the regions on its two sides and its
// face kind, so that a metal face and an interface between the same regions
// differ.
struct face_colour {
    int32_t region_a;
    int32_t region_b;
    int32_t face_kind;  // FACE_INTERFACE, FACE_METAL or FACE_METAL_QUIET
    bool operator<(const face_colour &o) const {
        return std::tie(region_a, region_b, face_kind) < std::tie(o.region_a, o.region_b, o.face_kind);
    }
    bool operator==(const face_colour &o) const {
        return region_a == o.region_a && region_b == o.region_b && face_kind == o.face_kind;
    }
};

// A triangle's face colour. A metal face's regions come in one order, the
// higher first, whichever way its triangles face: the side order of a metal
// face means nothing to the user, so one surface gets one colour.
face_colour colour_of(const mesh_triangle &t);

// The distinct face colours of the triangles, in ascending order; a
// triangle's value in the picture is its colour's index here.
std::vector<face_colour> face_colours(const prep::prepared_mesh &mesh);

// A face colour as the picture names it: "1|0", "1|0:metal" or
// "1|0:metal_quiet" (no blanks, which a headless rendering drops).
std::string face_colour_name(const face_colour &c);

// The names of a face colour's regions as the legend shows them below the
// colour, "glass|-" ("-" for a region without a name).
std::string face_colour_regions(const face_colour &c, const std::vector<prep::region_info> &regions);

// Writes the picture: path, a text file with the edge views, the legend and
// the view options, which merges the face view from a binary file beside it
// (faces_file_name, in the same folder). The face view is written by
// threads that start on construction and run while the caller goes on; the
// edge views are added once the passes have found the junction classes and
// the warnings; finish() waits for the threads and writes path.
class picture_writer {
public:
    picture_writer(const std::string &path, const prep::prepared_mesh &mesh);
    void add_edge_views(const prep::prepared_mesh &mesh,
                        const std::vector<core::classified_junction> &junctions,
                        const core::warning_log &warnings);
    // Stops and waits for the threads.
    ~picture_writer();
    picture_writer(const picture_writer &) = delete;
    picture_writer &operator=(const picture_writer &) = delete;

    // Text that finish() puts after the views' options: the model check's
    // views and their own option lines, which count views back from the
    // last one and hide the region-pair view and its legend; finish() then
    // names the edge scales' colours again in a view of their own.
    void add_text(const std::string &text) { more_views_ += text; }

    // Throws std::runtime_error when a file could not be written.
    void finish();

    // The binary face view's file name.
    static constexpr const char *faces_file_name = "basis_faces.pos";

private:
    void stop();

    std::string path_;
    std::string faces_path_;
    std::vector<face_colour> colours_;
    std::string edge_views_;   // the edge views' text
    std::string more_views_;   // after the options: add_text()'s
    int edge_view_count_ = 0;  // junction and warned-edge views that are not empty
    std::vector<prep::region_info> regions_;
    std::vector<int> junction_classes_;  // the junction classes present, 0 single region
    std::vector<int> warned_kinds_;      // the warnings present, 0 superfluous metal
    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
    std::mutex failure_mutex_;
    std::string failure_;  // the first thread's error, "" when none
};

}  // namespace kestrom::program
