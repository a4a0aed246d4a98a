// kestrom/prep.hpp - from a Gmsh model to the library's mesh records.
//
// Reads a mesh or a model through the Gmsh SDK, works out the regions on the
// two sides of every triangle from the geometry alone, and builds the edge
// table with the triangles of every edge in their order around it. A solver
// that links this library gets the same triangle records and edge table as
// the kestrom program.
//
// Two steps, which prepare() runs one after the other: read_model() asks
// Gmsh for the nodes, the triangles of every surface and the model's
// entities and physical groups (in a child process, so that a reader or a
// mesher that dies of a signal is an error, not a crash); prepare_model()
// turns that into triangle records and the edge table without Gmsh.
//
// Installed with the library as the component prep of its CMake package
// (the target kestrom::prep) and as pkg-config kestrom-prep; needs C++17.
// kestrom_prep.h is the same preparation for C and Fortran callers.
#pragma once

#include "kestrom.h"
#include "kestrom_prep.h"
#include "kestrom/option_words.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrom::prep {

// The largest region number taken. A region's number is its physical-volume
// tag, and the lists of every region are indexed by region number from 0,
// so a region number costs memory for every number below it. The same
// limit as the whole passes' (checked where the library is built).
constexpr int32_t max_region = (int32_t{1} << 24) - 1;  // 16,777,215

// A model that cannot be prepared: the message names the problem (file,
// volume, surface, edge or node) in words meant for the user. what() names
// the options in the terms of the fields of options; words() holds them as
// keys, for a front end that names them in its own terms.
class KESTROM_PREP_API model_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit model_error(const message &words)
        : std::runtime_error(std::string(words)), words_(std::make_shared<const message>(words)) {}
    // The words with their options as keys (what() alone for words without).
    message words() const { return words_ ? *words_ : message(what()); }

private:
    std::shared_ptr<const message> words_;
};

// A choice of the caller's that the model cannot take: a metal name that no
// physical surface of the model has. The program's status 2, as for its
// other usage errors.
class KESTROM_PREP_API option_error : public model_error {
public:
    using model_error::model_error;
};

// The user's choices. Metal names are matched case-insensitively; each must
// be a physical surface's name.
struct options {
    std::vector<std::string> metal_names;   // physical-surface names taken as metal, besides "metal"
    std::vector<int32_t> inactive_regions;  // regions whose side flags are 0
    double mesh_size = 0;                   // element size for models meshed here; 0: Gmsh's own
    // Meshing threads for a model meshed here; 0: one per core, up to 16.
    // With more than one, the surfaces are meshed side by side in readers of
    // their own, each on one thread, and the mesh is the very one that one
    // thread (and gmsh -2) gives: the same nodes, triangles and numbers.
    int32_t threads = 0;
    // Nodes of a surface mesh (STL) closer than this fraction of the
    // diagonal of the model's bounding box are one node.
    double merge_tolerance = 1e-8;
    // The longest Gmsh may take to read and mesh the model, in seconds; 0:
    // no limit.
    double timeout_seconds = 0;
    // The most triangles taken; 0: default_max_triangles(). The count is
    // checked as the mesh is handed over, and the mesher is stopped once
    // its memory passes what this many triangles need.
    int64_t max_triangles = 0;
    // Read a .geo as it is: its commands may run programs and write files.
    // Otherwise the reader is sandboxed, and where it cannot be, a .geo
    // with such commands is refused.
    bool trust_geo = false;
};

// The default triangle limit: one triangle per KiB of the machine's
// memory (about 24 million with 24 GiB), the most whose preparation fits
// in it with Gmsh's mesher, the reader and the program's outputs.
KESTROM_PREP_API int64_t default_max_triangles();

// The rules for the options' values, one place for every front end. Where
// 0 in options (as in kestrom_prep_options) means none given (mesh_size:
// Gmsh's own; timeout_seconds: no limit; max_triangles: the default), the
// rule is for a value given, which 0 is not, so that a front end that tells
// a value of 0 from none (the program, Python) refuses 0. A given mesh size
// is a finite length above 0; an inactive region is a region number from 0
// to 2147483647; threads are a whole number from 0 (one per core) to
// max_threads; a merge tolerance is a finite number from 0 up; a time limit
// is a finite number of seconds above 0; a triangle limit is a whole number
// above 0. The words say what a value must be, to follow the option's name:
// "mesh_size: a length above 0, not -1".
inline constexpr int32_t max_threads = 4096;
KESTROM_PREP_API bool mesh_size_fits(double size);
KESTROM_PREP_API bool inactive_region_fits(int64_t region);
KESTROM_PREP_API bool threads_fit(int64_t threads);
KESTROM_PREP_API bool merge_tolerance_fits(double tolerance);
KESTROM_PREP_API bool timeout_fits(double seconds);
KESTROM_PREP_API bool max_triangles_fit(int64_t triangles);
inline constexpr const char *mesh_size_words = "a length above 0";
inline constexpr const char *inactive_region_words = "a region number from 0 to 2147483647";
inline constexpr const char *threads_words = "a whole number of threads from 0 (one per core) to 4096";
inline constexpr const char *merge_tolerance_words = "a number from 0 up";
inline constexpr const char *timeout_words = "a time in seconds above 0";
inline constexpr const char *max_triangles_words = "a whole number above 0";

// A value of opts that the rules refuse: its option, what the value must be
// and the value as written here ("-0.5", "nan").
struct option_fault {
    option key;
    std::string must_be;
    std::string value;
};

// The first value of opts that the rules refuse, if any, in the order of
// the fields of options. read_model(), prepare_model() and
// model_from_surfaces() refuse such options with a model_error that names the
// field of options: "mesh_size: a length above 0, not -0.5".
KESTROM_PREP_API std::optional<option_fault> check_options(const options &opts);

// Progress and messages, for the program to show or silence. stage() opens a
// stage ("reading", "sides", "edge table"), advance() reports done out of
// total within it, say() is a message for the user (a note, never an
// error; its options are keys, and a function taking std::string gets the
// words in the terms of the fields of options). own_time() comes within a
// stage whose work ran on a thread of its own beside the stages before it
// (the edge table, built while the sides are worked out): the seconds that
// work took, which the stage's own span, only the wait for it, does not
// show. Any of them may be empty. Gmsh's own
// output goes to standard error while gmsh_output is empty; otherwise none
// of it reaches the terminal, and read_model() hands it to gmsh_output
// once, as one text (cut after its first megabyte), when the child is done.
struct progress {
    std::function<void(const std::string &stage)> stage;
    std::function<void(int64_t done, int64_t total)> advance;
    std::function<void(const message &note)> say;
    std::function<void(const std::string &stage, double seconds)> own_time;
    std::function<void(const std::string &text)> gmsh_output;
};

// One region of the prepared mesh.
struct region_info {
    int32_t region;     // 0 for everything outside every volume
    std::string name;   // the physical group's name, "" when it has none
    bool metal_filled;  // a volume named "pec" or "metal": no basis functions inside
};

// A physical group of the model: its dimension (2 surfaces, 3 volumes), its
// tag and its name ("" when it has none).
struct physical_group {
    int32_t dim;
    int32_t tag;
    std::string name;
};

// A volume entity: the physical groups it is in and the surface entities
// that bound it (surfaces embedded in it are not among them).
struct volume_entity {
    int32_t tag;
    std::vector<int32_t> physical_tags;
    std::vector<int32_t> surfaces;
};

// A surface entity and the physical groups it is in.
struct surface_entity {
    int32_t tag;
    std::vector<int32_t> physical_tags;
};

// A curve entity that bounds two or more surfaces, with the nodes of its
// mesh: those on the curve itself and those on its end points.
struct curve_entity {
    int32_t tag;
    std::vector<int32_t> surfaces;
    std::vector<int64_t> nodes;
    std::vector<int64_t> end_nodes;
};

// A labelled group of a surface mesh (an STL solid, or one shell of an
// unnamed solid) as the regions were found from it: its region (0 for an
// open group, a sheet, which bounds none), whether every edge is met an even
// number of times by its triangles, its triangles, and the region around it
// (on the other side of a triangle that only it lists; -1 until the sides
// are worked out).
struct surface_body {
    std::string name;
    int32_t region = 0;
    bool closed = false;
    int64_t triangles = 0;
    int32_t around = -1;
    int32_t probe_triangle = 0;  // 0-based: a triangle of it that only it lists, where it has one
    bool unnamed_shell = false;  // one shell of an unnamed body, named by its number
};

// The model as read, in Gmsh's numbering. Triangles are ordered by surface
// entity tag, then in Gmsh's element order within the surface.
struct model {
    std::vector<int64_t> node_tags;                      // N
    std::vector<double> node_coordinates;                // 3N: x, y, z of node_tags[i]
    std::vector<std::array<int64_t, 3>> triangle_nodes;  // T, in Gmsh's node order
    std::vector<int32_t> triangle_surface;               // T, the surface entity of each triangle
    std::vector<physical_group> physical_groups;         // of dimensions 2 and 3
    std::vector<volume_entity> volumes;
    std::vector<surface_entity> surfaces;  // every surface, with or without triangles
    std::vector<curve_entity> curves;      // only those bounding two or more surfaces
    // False for a file that does not store which surfaces bound each
    // volume (MSH 2, of a surface or a volume mesh): its regions are
    // unknown, not empty, and prepare_model() refuses it.
    bool volumes_stored = true;
    // Whether Gmsh meshed the model here, from its geometry, with the
    // options' mesh size; false for a mesh read as it is.
    bool meshed_here = false;
    // The file read, which messages about the file as a whole name; empty
    // for a model built otherwise.
    std::string source;
    // The groups of a surface mesh from which the volumes were found;
    // empty for a Gmsh model.
    std::vector<surface_body> bodies;
};

// Triangles in labelled groups, as an STL file's solids hold them: nodes
// numbered from 0, a group index per triangle, and a name per group ("" for
// a group without one, which is split into its separate shells).
// source_line, when not empty, holds the line of the file each triangle
// starts on, for messages that name the place.
struct surface_groups {
    std::string source;                             // the file, for messages
    std::vector<double> node_coordinates;           // 3N
    std::vector<std::array<int64_t, 3>> triangles;  // T: node indices from 0
    std::vector<int32_t> triangle_group;            // T: index into group_names
    std::vector<std::string> group_names;
    std::vector<int64_t> source_line;  // T or empty
};

// What the routines read, and what the outputs describe.
struct prepared_mesh {
    std::vector<int64_t> node_tags;                      // N, ascending
    std::vector<double> node_coordinates;                // 3N
    std::vector<std::array<int64_t, 3>> triangle_nodes;  // T, in Gmsh's node order
    std::vector<mesh_triangle> triangles;                // T: triangle t in element t - 1
    int32_t edge_columns = 3;                            // 3 + 2m, m the most triangles of an edge
    std::vector<int32_t> edges;                          // E rows of edge_columns cells, row-major,
                                                         // edge e in row e - 1, unused cells 0
    std::vector<region_info> regions;                    // region 0 first, then by number
    std::vector<std::string> unknown_names;              // physical names the rules do not know
    std::vector<surface_body> bodies;                    // of a surface mesh, with the region around each

    int64_t edge_count() const { return static_cast<int64_t>(edges.size()) / edge_columns; }
    // The records as the library reads them: triangles numbered from 1,
    // edges from 1 with columns from 0. Valid while this mesh is unchanged.
    KESTROM_PREP_API surface_mesh describe() const;
};

// Reads an STL surface mesh (read_stl, then model_from_surfaces), or a .msh (MSH 4; an MSH 2 file is read but
// prepare_model() refuses it), or a .geo, .step or .brep model meshed in 2D first (opts.mesh_size sets the
// element size). A CAD file (.step, .brep, .iges) is fragmented before it is meshed, so that touching solids
// share the faces between them. Gmsh runs in a child process, the helper program kestrom-reader started by
// posix_spawn, so the caller's own Gmsh state and threads are untouched, a reader or mesher that dies of a
// signal becomes a model_error, and the reader dies with the calling thread. The reader may read files but
// not write them or run programs (see options::trust_geo). Gmsh's warnings and errors go to standard error
// (or report.gmsh_output), never standard output. Throws model_error for a missing, unreadable, damaged or
// truncated file, surfaces meshed with anything but 3-node triangles, a model that cannot be meshed, a model
// without triangles, a model past opts.timeout_seconds or opts.max_triangles, and an unsandboxed .geo that
// runs programs or writes files.
KESTROM_PREP_API model read_model(const std::string &path, const options &opts, const progress &report);

// Sides, face kinds, flags and the edge table of a model already read, in
// O(T log T) time; no Gmsh call. report.say() tells of a model without
// physical volumes (each volume's tag is then its region), of curves
// whose surfaces do not share their mesh, and of physical-surface names
// that the face rules pass over where that can reveal a mistake (the model
// has no metal, or the name is close to a metal name). Throws option_error
// for a metal name that no physical surface has. Throws model_error for a
// node with a coordinate that is not a finite number or is past 1e30
// (before anything else), a file whose regions are unknown (MSH 2), a volume in no
// physical volume or in several, a region number above max_region, a
// volume boundary that is not closed or cannot be oriented, overlapping
// volumes, surfaces lying on one another or on part of one another without
// sharing their nodes (touching bodies each with its own copy of a face, a
// sheet or patch drawn on a face), surfaces crossing one another away from shared
// nodes (overlapping bodies or a sheet through a body, not fragmented),
// two triangles at the same angle about an edge, a degenerate triangle,
// and numbers beyond the library's 32 bits.
KESTROM_PREP_API prepared_mesh prepare_model(model m, const options &opts, const progress &report);

// Reads an STL file: every solid of an ASCII file, in order, as a group
// named by its solid (solids of one name are one group), or the one
// unnamed group of a binary file. Throws model_error, naming the line or
// the facet, for a truncated file, a binary file whose facet count does not
// match its size, a coordinate that is not a finite number, and a facet
// with two equal corners.
KESTROM_PREP_API surface_groups read_stl(const std::string &path);

// The model of a surface mesh's groups, with volumes found from its closed
// shells: nodes closer than opts.merge_tolerance of the model's size
// merged, a triangle listed by several groups one face of all of them, each
// closed group (every edge met an even number of times) a region numbered
// 1, 2, ... in the order the groups first appear, its shells nested by the
// even-odd rule, each cell of space in the innermost group that contains it
// (prepare_model() works that out), an unnamed group split into its shells
// first (named "1", "2", ...), and the triangles of a group named "metal"
// or by opts.metal_names metal faces. Notes (report.say) tell of duplicate
// triangles within a group, dropped, and of a group whose triangles all
// face inward. Throws model_error, naming the group and a place, for an
// open group that is not metal, a triangle whose corners merge, a
// coordinate that is not a finite number and numbers beyond 32 bits.
KESTROM_PREP_API model model_from_surfaces(surface_groups groups, const options &opts,
                                           const progress &report);

// The whole preparation: read_model(), then prepare_model(). Throws model_error.
KESTROM_PREP_API prepared_mesh prepare(const std::string &path, const options &opts, const progress &report);

}  // namespace kestrom::prep
