// Counting routine for an edge shared by two triangles.
#include "../records/whole_routine.hpp"
#include "two_triangle_edge.hpp"

extern "C" KESTROM_API KESTROM_WHOLE_ROUTINE void KESTROM_2_0(const int32_t *edge_index,
                                                              const surface_mesh *mesh, region_set *set) {
    using namespace kestrom::detail;
    count_two_triangle_edge("KESTROM_2_0", *edge_index, *mesh, *set, write_warning_line);
}
