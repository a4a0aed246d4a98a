! Lines written to unit 6 around each flushing call that warns, for
! warning_order.cmake to find in order in a file: the warning between
! "before" and "after".
! The edge is an interface with region 1 on both sides, a redundant
! interface, which both passes report.
program warning_order
  use, intrinsic :: iso_c_binding, only: c_int32_t
  use kestrom
  implicit none
  type(mesh_triangle), target :: tris(2)
  integer(c_int32_t), target :: edges(1, 0:6)
  type(region_basis), target :: regions(1)
  integer(c_int32_t), allocatable, target :: list_1(:, :), list_2(:, :)
  type(surface_mesh) :: mesh
  type(region_set) :: set
  integer(c_int32_t) :: seen(0:1) = 0, seq(0:1) = 0

  tris = mesh_triangle(10, 1, 1, FACE_INTERFACE, 1, 1)
  edges(1, :) = [2, 1, 2, 1, 3, 2, 4]
  mesh%triangles = kestrom_describe_triangles(tris(1), tris(2), 1, size(tris))
  mesh%edges = kestrom_describe_edges(edges)
  set%regions = kestrom_describe_regions(regions(1), regions(1), 1, size(regions))

  print '(a)', 'count: before'
  call kestrom_count_edge(1, edges(1, 0), mesh, set)
  print '(a)', 'count: after'

  allocate(list_1(regions(1)%count_1, 0:10), list_2(regions(1)%count_2, 0:10))
  regions(1)%list_1 = kestrom_describe_list(list_1)
  regions(1)%list_2 = kestrom_describe_list(list_2)
  regions(1)%count_1 = 0
  regions(1)%count_2 = 0
  print '(a)', 'fill: before'
  call kestrom_fill_edge(1, edges(1, 0), mesh, set, 1_c_int32_t, seen, seq)
  print '(a)', 'fill: after'

  ! The same through the whole-pass calls, which flush once.
  regions(1)%count_1 = 0
  regions(1)%count_2 = 0
  print '(a)', 'count pass: before'
  call kestrom_count_pass(edges(:, 0), 1, mesh, set)
  print '(a)', 'count pass: after'
  regions(1)%count_1 = 0
  regions(1)%count_2 = 0
  print '(a)', 'fill pass: before'
  call kestrom_fill_pass(edges(:, 0), 1, mesh, set, 1_c_int32_t, seen, seq)
  print '(a)', 'fill pass: after'
  deallocate(list_1, list_2)
end program warning_order
