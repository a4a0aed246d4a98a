// basis.pos: a Gmsh post-processing file, written through the Gmsh API, that
// shows the model as the passes saw it. Its views: triangles coloured by the
// pair of regions on their two sides, junction edges by class, and the edges
// that were warned about. Opened with `gmsh mesh.msh DIR/basis.pos`.
#pragma once

#include "passes/passes.hpp"
#include "kestrom/prep.hpp"

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kestrom::cli {

// The distinct (region_a, region_b) pairs of the triangles, in ascending
// order; a triangle's colour in the picture is its pair's index here.
std::vector<std::pair<int32_t, int32_t>> region_pairs(const prep::prepared_mesh &mesh);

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
    std::vector<std::string> files_;
    std::vector<pid_t> children_;
    bool started_all_ = false;
};

}  // namespace kestrom::cli
