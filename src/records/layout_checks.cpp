// The binary interface is fixed: callers in C, C++ and Fortran build these
// records by hand, so any change of size or offset breaks them silently.
#include "kestrom.h"

#include <cstddef>

static_assert(sizeof(void *) == 8, "kestrom's records are laid out for LP64");
static_assert(sizeof(bounded_array_dim) == 24, "dimension is three int64_t");
static_assert(sizeof(bounded_array_1) == 32, "rank-1 array is 32 bytes");
static_assert(sizeof(bounded_array_2) == 56, "rank-2 array is 56 bytes");
static_assert(offsetof(bounded_array_2, dim) == 8, "dims follow the base");

static_assert(sizeof(mesh_triangle) == 24, "six int32_t fields");
static_assert(offsetof(mesh_triangle, surface_tag) == 0, "");
static_assert(offsetof(mesh_triangle, region_a) == 4, "");
static_assert(offsetof(mesh_triangle, region_b) == 8, "");
static_assert(offsetof(mesh_triangle, face_kind) == 12, "");
static_assert(offsetof(mesh_triangle, active_a) == 16, "");
static_assert(offsetof(mesh_triangle, active_b) == 20, "");

static_assert(offsetof(surface_mesh, triangles) == 0, "");
static_assert(offsetof(surface_mesh, edges) == 32, "");
static_assert(sizeof(surface_mesh) == 88, "");

static_assert(offsetof(region_basis, count_1) == 0, "");
static_assert(offsetof(region_basis, list_1) == 8, "");
static_assert(offsetof(region_basis, count_2) == 64, "");
static_assert(offsetof(region_basis, list_2) == 72, "");
static_assert(sizeof(region_basis) == 128, "");

static_assert(offsetof(region_set, caller_data) == 0, "");
static_assert(offsetof(region_set, regions) == 8, "");
static_assert(offsetof(region_set, basis_total) == 40, "");
static_assert(sizeof(region_set) == 48, "");

static_assert(sizeof(basis_row) == 4 * BASIS_ROW_COLUMNS, "");
