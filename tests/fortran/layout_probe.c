/* Sizes and offsets of the C records, for the Fortran test to compare with
 * its derived types. */
#include "kestrom.h"

#include <stddef.h>

void kestrom_layout_probe(int64_t out[8]) {
    out[0] = sizeof(bounded_array_dim);
    out[1] = sizeof(bounded_array_1);
    out[2] = sizeof(bounded_array_2);
    out[3] = sizeof(mesh_triangle);
    out[4] = sizeof(surface_mesh);
    out[5] = sizeof(region_basis);
    out[6] = sizeof(region_set);
    out[7] = offsetof(region_basis, count_2);
}
