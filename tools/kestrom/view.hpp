// basis.pos: a Gmsh post-processing file, written through the Gmsh API, that
// shows the model as the passes saw it. Its views, in this order: junction
// edges by class and the edges that were warned about (each only when there
// are any), triangles coloured by face (the pair of regions on their two
// sides and whether the face is metal), and a legend naming every colour.
// Option lines after the views give each view discrete colours and its own
// place on the screen, and draw the edges through the see-through faces, so
// that `gmsh mesh.msh DIR/basis.pos` opens it readable.
#pragma once

#include "passes/passes.hpp"
#include "kestrom/prep.hpp"

#include <functional>
#include <string>
#include <sys/types.h>
#include <tuple>
#include <utility>
#include <vector>

namespace kestrom::cli {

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

// The distinct face colours of the triangles, in ascending order; a
// triangle's value in the picture is its colour's index here.
std::vector<face_colour> face_colours(const prep::prepared_mesh &mesh);

// A face colour as the picture names it: "1|0", "1|0:metal" or
// "1|0:metal_quiet" (no blanks, which a headless rendering drops).
std::string face_colour_name(const face_colour &c);

// Writes the views to path, in writer processes that run while the caller
// goes on; Gmsh runs only in them, and prints nothing. The region-pair view's
// writers start on construction, the edge views' writer once the passes
// have found the junction classes and the warnings; finish() waits for them
// all and puts the file together.
class picture_writer {
public:
    picture_writer(const std::string &path, const prep::prepared_mesh &mesh);
    void add_edge_views(const prep::prepared_mesh &mesh,
                        const std::vector<core::classified_junction> &junctions,
                        const core::warning_log &warnings);
    // A block of views and their option lines that write(file) puts in a
    // file of its own, in a writer process; finish() appends it after the
    // other views' options, so its options count views back from the last.
    void add_block(const std::function<void(const std::string &file)> &write);
    // Waits for the writers and removes their parts.
    ~picture_writer();
    picture_writer(const picture_writer &) = delete;
    picture_writer &operator=(const picture_writer &) = delete;

    // Throws std::runtime_error when a writer failed or Gmsh killed it.
    void finish();

private:
    bool wait();
    void remove_parts();

    std::string path_;
    std::string edge_views_file_;
    std::string legend_file_;
    std::vector<face_colour> colours_;
    int edge_views_ = 0;  // junction and warned-edge views that are not empty
    bool junction_view_ = false;
    std::vector<std::string> files_;
    std::vector<std::string> blocks_;
    std::vector<pid_t> children_;
    bool started_all_ = false;
};

}  // namespace kestrom::cli
