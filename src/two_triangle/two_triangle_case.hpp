// Classification of an edge shared by two triangles into the rows its RWG
// basis function takes. Both two-triangle routines follow the one decision,
// for_each_two_triangle_row, so the counting pass raises exactly the counts
// that the filling pass raises, in the same order.
#pragma once

#include "../records/append_basis_row.hpp"
#include "../records/face_kind.hpp"

namespace kestrom::detail {

enum class two_triangle_warning : uint8_t { none, superfluous_metal, redundant_interface };

// What the classification reads of the mesh: the first triangle's regions
// and side flags, and the face kind of both triangles.
struct two_triangle_inputs {
    int32_t kind_1, kind_2;
    int32_t region_a, region_b;
    int32_t active_a, active_b;
};

// The decision itself. Calls warn(w) when the case has a warning, before
// anything else, then row(region, list, exchanged, number_offset, exists)
// for every row the case may write, in the order of writing; the row's
// global number is basis_total + number_offset, and a row whose exists is
// false is not written. Such a row's region always receives another row of
// the edge, so the counting routine may add exists to its count instead of
// branching on it. Returns how far basis_total moves, 0 when the edge
// contributes nothing. The counting routine raises counts straight from the
// calls, so nothing is staged in memory between deciding and acting.
template <class Warn, class Row>
inline int32_t for_each_two_triangle_row(const two_triangle_inputs &in, Warn &&warn, Row &&row) {
    // Face kinds vary from edge to edge; the tests on them combine without
    // short-circuit branches.
    const bool metal_1 = is_metal_face(in.kind_1);
    const bool metal_2 = is_metal_face(in.kind_2);
    const bool known_1 = metal_1 | (in.kind_1 == FACE_INTERFACE);
    const bool known_2 = metal_2 | (in.kind_2 == FACE_INTERFACE);
    if (!(known_1 & known_2)) return 0;

    const int metal_faces = metal_1 + metal_2;
    const int32_t ra = in.region_a, rb = in.region_b;
    const bool a_on = in.active_a == 1, b_on = in.active_b == 1;
    const bool a_off = in.active_a == 0, b_off = in.active_b == 0;
    constexpr basis_list first = basis_list::first, second = basis_list::second;

    if (ra == rb) {
        if (!(a_on && b_on)) return 0;
        if (metal_faces == 2) {
            row(ra, first, false, 1, true);
            return 1;
        }
        // An interface with the same region on both sides joins the region
        // to itself: the model has a redundant interface.
        warn(two_triangle_warning::redundant_interface);
        row(ra, first, false, 1, true);
        row(ra, first, true, 1, true);
        if (metal_faces == 1) return 1;
        row(ra, second, false, 2, true);
        row(ra, second, true, 2, true);
        return 2;
    }

    if (a_on & b_on) {
        // Both sides active between different regions, the common edge:
        // two separate basis functions on two metal faces, one per side;
        // otherwise one across the interface, seen from both sides, and a
        // second one in list_2 when neither face is metal. Which of these an
        // edge is changes from edge to edge, so it is worked out without a
        // branch. Tested first, since most edges are of this kind.
        const bool separate = metal_faces == 2, second_pair = metal_faces == 0;
        row(ra, first, false, 1, true);
        row(rb, first, !separate, separate ? 2 : 1, true);
        row(ra, second, false, 2, second_pair);
        row(rb, second, true, 2, second_pair);
        return separate || second_pair ? 2 : 1;
    }
    if (!((a_on & b_off) | (a_off & b_on))) return 0;
    // A plain metal face (not the quiet kind) beside an interface where only
    // one side takes a basis function is a superfluous metal face.
    if (metal_faces == 1 && (in.kind_1 == FACE_METAL || in.kind_2 == FACE_METAL))
        warn(two_triangle_warning::superfluous_metal);
    row(a_on ? ra : rb, first, false, 1, true);
    return 1;
}

// Whether the edge is the common one of for_each_two_triangle_row: both face
// kinds known, different regions on the two sides, both sides active. It
// has no warning, and its rows depend only on which faces are metal, so the
// routines take it first, on one branch, and leave every other edge to the
// whole decision. A kind is known when it is 0, 1 or 3, the values whose
// exclusive or with 2 lies in 1..3.
inline bool is_common_two_triangle_edge(const two_triangle_inputs &in) {
    const bool known_1 = static_cast<uint32_t>(in.kind_1 ^ 2) - 1u < 3u;
    const bool known_2 = static_cast<uint32_t>(in.kind_2 ^ 2) - 1u < 3u;
    const bool both_on = ((in.active_a ^ 1) | (in.active_b ^ 1)) == 0;
    return known_1 & known_2 & both_on & (in.region_a != in.region_b);
}

// Whether the edge, not the common one, takes a single row and no warning:
// both face kinds known and either different regions with exactly one side
// active (0 the other) and no plain metal face beside an interface (the
// kinds' sum is then 1), or one region on both sides, both active, and two
// metal faces. Such an edge is a metal face or an interface of a body whose
// other side takes no basis functions, or a metal sheet inside one region;
// its row is list_1 of the active side's region (single_row_region), the
// first triangle on the plus side, with the edge's one new number.
inline bool is_single_row_two_triangle_edge(const two_triangle_inputs &in) {
    const bool known_1 = static_cast<uint32_t>(in.kind_1 ^ 2) - 1u < 3u;
    const bool known_2 = static_cast<uint32_t>(in.kind_2 ^ 2) - 1u < 3u;
    const bool one_on = ((in.active_a | in.active_b) == 1) & ((in.active_a ^ in.active_b) == 1);
    const bool both_on = ((in.active_a ^ 1) | (in.active_b ^ 1)) == 0;
    const bool one_sided = (in.region_a != in.region_b) & one_on & (in.kind_1 + in.kind_2 != FACE_INTERFACE);
    const bool metal_sheet = (in.region_a == in.region_b) & both_on & (in.kind_1 != FACE_INTERFACE) &
                             (in.kind_2 != FACE_INTERFACE);
    return known_1 & known_2 & (one_sided | metal_sheet);
}

inline int32_t single_row_region(const two_triangle_inputs &in) {
    return in.active_a == 1 ? in.region_a : in.region_b;
}

// Of a common edge with known kinds: whether neither face is metal (a second
// basis function in list_2), from the sum of the kinds, which is 2 for two
// interfaces alone among 0, 1 and 3.
inline bool is_interface_pair(const two_triangle_inputs &in) {
    return in.kind_1 + in.kind_2 == 2 * FACE_INTERFACE;
}

// Reads exactly what the classification needs, before anything is written:
// the two triangle cells of the edge's row and the two triangle records.
inline two_triangle_inputs read_two_triangle_inputs(const call_site &site, const surface_mesh &mesh,
                                                    const edge_row &cells, int32_t &first, int32_t &second) {
    first = cells(EDGE_FIRST_TRIANGLE);
    second = cells(EDGE_FIRST_TRIANGLE + 2);
    const mesh_triangle &t1 = triangle(site, mesh, first);
    const mesh_triangle &t2 = triangle(site, mesh, second);
    return {t1.face_kind, t2.face_kind, t1.region_a, t1.region_b, t1.active_a, t1.active_b};
}

// Writes the warning's line to standard output, as the exported routines
// do: one write of the whole line, then a flush. Nothing for none.
[[gnu::cold]] void write_warning_line(two_triangle_warning warning);

}  // namespace kestrom::detail
