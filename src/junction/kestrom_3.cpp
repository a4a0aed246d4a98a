// Filling routine for a junction edge.
#include "../records/whole_routine.hpp"
#include "junction_edge.hpp"

extern "C" KESTROM_API KESTROM_WHOLE_ROUTINE void KESTROM_3(const int32_t *edge_index,
                                                            const surface_mesh *mesh, region_set *set,
                                                            const int32_t *source_id, int32_t *region_seen,
                                                            int32_t *region_seq) {
    using namespace kestrom::detail;
    fill_junction_edge_with<row_writer::by_layout>("KESTROM_3", *edge_index, *mesh, *set, *source_id,
                                                   region_seen, region_seq);
}
