// Filling routine for an edge shared by two triangles.
#include "../records/whole_routine.hpp"
#include "two_triangle_edge.hpp"

extern "C" KESTROM_API KESTROM_WHOLE_ROUTINE void KESTROM_2(const int32_t *edge_index,
                                                            const surface_mesh *mesh, region_set *set,
                                                            const int32_t *source_id, int32_t *region_seen,
                                                            int32_t *region_seq) {
    using namespace kestrom::detail;
    fill_two_triangle_edge("KESTROM_2", *edge_index, *mesh, *set, *source_id, region_seen, region_seq,
                           write_warning_line);
}
