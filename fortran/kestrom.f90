! kestrom.f90 - Fortran interface of the kestrom library.
!
! The derived types match the records of kestrom.h byte for byte; the four
! routines take every argument by reference, as Fortran passes them. The
! kestrom_describe functions turn a Fortran array (any lower bounds, an
! array section with strides) into the library's array record without
! copying it; kestrom_describe_triangles_in and
! kestrom_describe_triangle_fields do so for the triangle fields inside an
! array of a solver's own derived type. The array must have the
! TARGET attribute and outlive every call that uses the description.
module kestrom
  use, intrinsic :: iso_c_binding, only: c_int32_t, c_int64_t, c_intptr_t, c_ptr, &
                                         c_null_ptr, c_loc, c_sizeof
  implicit none
  private

  integer(c_int32_t), parameter, public :: FACE_METAL = 0, FACE_INTERFACE = 1, &
                                           FACE_METAL_QUIET = 3
  ! Columns of a basis row (second index of list_1 and list_2, from 0).
  integer(c_int32_t), parameter, public :: BASIS_EDGE = 0, BASIS_NODE_1 = 1, BASIS_NODE_2 = 2, &
       BASIS_TRI_PLUS = 3, BASIS_VERTEX_PLUS = 4, BASIS_TRI_MINUS = 5, BASIS_VERTEX_MINUS = 6, &
       BASIS_LOCAL_INDEX = 7, BASIS_GLOBAL_INDEX = 8, BASIS_SOURCE_ID = 9, BASIS_REGION_SEQ = 10

  public :: bounded_array_dim, bounded_array_1, bounded_array_2, mesh_triangle, surface_mesh, &
            region_basis, region_set
  public :: kestrom_2_0, kestrom_2, kestrom_3_0, kestrom_3, kestrom_describe, &
            kestrom_describe_triangles_in, kestrom_describe_triangle_fields

  ! One dimension of an array: lower bound, extent, stride in bytes.
  type, bind(C) :: bounded_array_dim
     integer(c_int64_t) :: lower_bound = 0, extent = 0, stride = 0
  end type bounded_array_dim

  type, bind(C) :: bounded_array_1
     type(c_ptr) :: base = c_null_ptr
     type(bounded_array_dim) :: dim(1)
  end type bounded_array_1

  type, bind(C) :: bounded_array_2
     type(c_ptr) :: base = c_null_ptr
     type(bounded_array_dim) :: dim(2)
  end type bounded_array_2

  ! The six physics fields of a triangle. A solver's own triangle type may
  ! hold one as a component, after components of its own.
  type, bind(C) :: mesh_triangle
     integer(c_int32_t) :: surface_tag = 0, region_a = 0, region_b = 0, face_kind = 0, &
                           active_a = 0, active_b = 0
  end type mesh_triangle

  type, bind(C) :: surface_mesh
     type(bounded_array_1) :: triangles   ! of mesh_triangle, by triangle number
     type(bounded_array_2) :: edges       ! of integer(c_int32_t), (edge, column from 0)
  end type surface_mesh

  type, bind(C) :: region_basis
     integer(c_int32_t) :: count_1 = 0
     type(bounded_array_2) :: list_1      ! (row from 1, column 0:10)
     integer(c_int32_t) :: count_2 = 0
     type(bounded_array_2) :: list_2
  end type region_basis

  type, bind(C) :: region_set
     type(c_ptr) :: caller_data = c_null_ptr   ! the caller's; never touched
     type(bounded_array_1) :: regions          ! of region_basis, by region number
     integer(c_int32_t) :: basis_total = 0
  end type region_set

  interface
     ! Counting routine for an edge of two triangles.
     subroutine kestrom_2_0(edge_index, mesh, set) bind(C, name="KESTROM_2_0")
       import :: c_int32_t, surface_mesh, region_set
       integer(c_int32_t), intent(in) :: edge_index
       type(surface_mesh), intent(in) :: mesh
       type(region_set), intent(inout) :: set
     end subroutine kestrom_2_0

     ! Filling routine for an edge of two triangles. region_seen and
     ! region_seq are indexed by region number from 0: declare them (0:last).
     subroutine kestrom_2(edge_index, mesh, set, source_id, region_seen, region_seq) &
          bind(C, name="KESTROM_2")
       import :: c_int32_t, surface_mesh, region_set
       integer(c_int32_t), intent(in) :: edge_index, source_id
       type(surface_mesh), intent(in) :: mesh
       type(region_set), intent(inout) :: set
       integer(c_int32_t), intent(inout) :: region_seen(0:*), region_seq(0:*)
     end subroutine kestrom_2

     ! Counting routine for a junction edge (more than two triangles).
     subroutine kestrom_3_0(edge_index, mesh, set) bind(C, name="KESTROM_3_0")
       import :: c_int32_t, surface_mesh, region_set
       integer(c_int32_t), intent(in) :: edge_index
       type(surface_mesh), intent(in) :: mesh
       type(region_set), intent(inout) :: set
     end subroutine kestrom_3_0

     ! Filling routine for a junction edge.
     subroutine kestrom_3(edge_index, mesh, set, source_id, region_seen, region_seq) &
          bind(C, name="KESTROM_3")
       import :: c_int32_t, surface_mesh, region_set
       integer(c_int32_t), intent(in) :: edge_index, source_id
       type(surface_mesh), intent(in) :: mesh
       type(region_set), intent(inout) :: set
       integer(c_int32_t), intent(inout) :: region_seen(0:*), region_seq(0:*)
     end subroutine kestrom_3
  end interface

  ! kestrom_describe(array, lower bounds...): the array record of a Fortran
  ! array. Assumed-shape dummies do not carry the caller's lower bounds, so
  ! they are given again, usually as lbound(array, 1) and lbound(array, 2).
  interface kestrom_describe
     module procedure describe_int32_2, describe_triangles, describe_regions
  end interface kestrom_describe

contains

  pure function address(p) result(a)
    type(c_ptr), intent(in) :: p
    integer(c_intptr_t) :: a
    a = transfer(p, a)
  end function address

  ! A rank-2 integer array such as the edge table or a basis list; strides
  ! are measured, so sections and row- or column-major storage all work.
  function describe_int32_2(a, lower_1, lower_2) result(d)
    integer(c_int32_t), intent(in), target :: a(:, :)
    integer, intent(in) :: lower_1, lower_2
    type(bounded_array_2) :: d
    integer(c_int64_t) :: element
    element = c_sizeof(0_c_int32_t)
    d%dim(1) = bounded_array_dim(lower_1, size(a, 1, c_int64_t), element)
    d%dim(2) = bounded_array_dim(lower_2, size(a, 2, c_int64_t), element * size(a, 1))
    if (size(a) == 0) return
    d%base = c_loc(a(1, 1))
    if (size(a, 1) > 1) d%dim(1)%stride = address(c_loc(a(2, 1))) - address(d%base)
    if (size(a, 2) > 1) d%dim(2)%stride = address(c_loc(a(1, 2))) - address(d%base)
  end function describe_int32_2

  ! An array of mesh_triangle records.
  function describe_triangles(t, lower) result(d)
    type(mesh_triangle), intent(in), target :: t(:)
    integer, intent(in) :: lower
    type(bounded_array_1) :: d
    d%dim(1) = bounded_array_dim(lower, size(t, 1, c_int64_t), c_sizeof(mesh_triangle()))
    if (size(t) == 0) return
    d%base = c_loc(t(1))
    if (size(t) > 1) d%dim(1)%stride = address(c_loc(t(2))) - address(d%base)
  end function describe_triangles

  ! The mesh_triangle component of a solver's own triangle records, given by
  ! the component of the first record (a section such as tris%phys would be
  ! copied by the compiler, so the records are described from their first):
  !   kestrom_describe_triangles_in(tris(lo)%phys, storage_size(tris) / 8, lo, size(tris))
  function kestrom_describe_triangles_in(first, record_bytes, lower, extent) result(d)
    type(mesh_triangle), intent(in), target :: first
    integer, intent(in) :: record_bytes
    integer, intent(in) :: lower, extent
    type(bounded_array_1) :: d
    d = records_from(c_loc(first), record_bytes, lower, extent)
  end function kestrom_describe_triangles_in

  ! The same for records whose six fields are plain integer components in
  ! the order of mesh_triangle, given by the first record's surface tag:
  !   kestrom_describe_triangle_fields(tris(lo)%tag, storage_size(tris) / 8, lo, size(tris))
  function kestrom_describe_triangle_fields(surface_tag, record_bytes, lower, extent) result(d)
    integer(c_int32_t), intent(in), target :: surface_tag
    integer, intent(in) :: record_bytes
    integer, intent(in) :: lower, extent
    type(bounded_array_1) :: d
    d = records_from(c_loc(surface_tag), record_bytes, lower, extent)
  end function kestrom_describe_triangle_fields

  pure function records_from(first, record_bytes, lower, extent) result(d)
    type(c_ptr), intent(in) :: first
    integer, intent(in) :: record_bytes, lower, extent
    type(bounded_array_1) :: d
    d%base = first
    d%dim(1) = bounded_array_dim(lower, extent, record_bytes)
  end function records_from

  ! The region records of a region set.
  function describe_regions(r, lower) result(d)
    type(region_basis), intent(in), target :: r(:)
    integer, intent(in) :: lower
    type(bounded_array_1) :: d
    d%dim(1) = bounded_array_dim(lower, size(r, 1, c_int64_t), c_sizeof(r(1)))
    if (size(r) == 0) return
    d%base = c_loc(r(1))
    if (size(r) > 1) d%dim(1)%stride = address(c_loc(r(2))) - address(d%base)
  end function describe_regions

end module kestrom
