! Both passes over the same tetrahedron with a fin, from Fortran.
program example
  use, intrinsic :: iso_c_binding, only: c_int32_t
  use kestrom
  implicit none
  type(mesh_triangle), target :: tris(5)
  integer(c_int32_t), target :: edges(6, 0:8)
  type(region_basis), target :: regions(2)
  integer(c_int32_t), allocatable, target :: list_1(:, :, :), list_2(:, :, :)
  type(surface_mesh) :: mesh
  type(region_set) :: set
  integer(c_int32_t) :: seen(0:2) = 0, seq(0:2) = 0, e, r, k

  tris(1:4) = mesh_triangle(10, 2, 1, FACE_INTERFACE, 1, 1)
  tris(5) = mesh_triangle(20, 1, 1, FACE_METAL, 1, 1)
  edges = 0
  edges(1, :) = [3, 1, 2, 1, 3, 5, 5, 2, 4]
  edges(2, 0:6) = [2, 1, 3, 1, 2, 3, 4]
  edges(3, 0:6) = [2, 1, 4, 2, 2, 3, 3]
  edges(4, 0:6) = [2, 2, 3, 1, 1, 4, 4]
  edges(5, 0:6) = [2, 2, 4, 2, 1, 4, 3]
  edges(6, 0:6) = [2, 3, 4, 3, 1, 4, 2]
  mesh%triangles = kestrom_describe(tris, 1)
  mesh%edges = kestrom_describe(edges, 1, 0)
  set%regions = kestrom_describe(regions, 1)

  do e = 1, 6                                   ! counting pass
     if (edges(e, 0) == 2) then
        call kestrom_2_0(e, mesh, set)
     else
        call kestrom_3_0(e, mesh, set)
     end if
  end do
  allocate(list_1(maxval(regions%count_1), 0:10, 2), list_2(maxval(regions%count_2), 0:10, 2))
  do r = 1, 2                                   ! rows from 1, columns 0..10
     regions(r)%list_1 = kestrom_describe(list_1(:, :, r), 1, 0)
     regions(r)%list_2 = kestrom_describe(list_2(:, :, r), 1, 0)
     regions(r)%count_1 = 0
     regions(r)%count_2 = 0
  end do
  do e = 1, 6                                   ! filling pass
     if (edges(e, 0) == 2) then
        call kestrom_2(e, mesh, set, 1_c_int32_t, seen, seq)
     else
        call kestrom_3(e, mesh, set, 1_c_int32_t, seen, seq)
     end if
  end do
  print '(i0, " basis functions")', set%basis_total
  do r = 1, 2
     do k = 1, regions(r)%count_1
        print '("region ", i0, " row ", i0, ": edge ", i0, ", triangles ", i0, " -> ", i0, &
             &", basis function ", i0)', r, k, list_1(k, 0, r), list_1(k, 3, r), list_1(k, 5, r), &
             list_1(k, 8, r)
     end do
  end do
end program example
