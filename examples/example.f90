! Both passes over the same tetrahedron with a fin, from Fortran.
program example
  use, intrinsic :: iso_c_binding, only: c_int32_t
  use kestrom
  implicit none
  type :: solver_region                  ! a region: its record, its own lists
     type(region_basis) :: basis
     integer(c_int32_t), allocatable :: list_1(:, :), list_2(:, :)
  end type solver_region
  type(mesh_triangle), target :: tris(5)
  integer(c_int32_t), target :: edges(6, 0:8)   ! columns 0..2n+2, n = 3 at most
  type(solver_region), target :: regions(2)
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
  mesh%triangles = kestrom_describe_triangles(tris(1), tris(5), 1, size(tris))
  mesh%edges = kestrom_describe_edges(edges, triangles=mesh%triangles)
  set%regions = kestrom_describe_regions(regions(1)%basis, regions(2)%basis, 1, size(regions))

  do e = 1, 6                                   ! counting pass
     call kestrom_count_edge(e, edges(e, 0), mesh, set)
  end do
  do r = 1, 2                                   ! rows 1..count, columns 0..10
     associate (b => regions(r)%basis)
       allocate(regions(r)%list_1(b%count_1, 0:10), regions(r)%list_2(b%count_2, 0:10))
       b%list_1 = kestrom_describe_list(regions(r)%list_1)
       b%list_2 = kestrom_describe_list(regions(r)%list_2)
       b%count_1 = 0
       b%count_2 = 0
     end associate
  end do
  do e = 1, 6                                   ! filling pass
     call kestrom_fill_edge(e, edges(e, 0), mesh, set, 1_c_int32_t, seen, seq)
  end do

  print '(i0, " basis functions")', set%basis_total
  do r = 1, 2
     associate (list_1 => regions(r)%list_1)
       do k = 1, regions(r)%basis%count_1
          print '("region ", i0, " row ", i0, ": edge ", i0, ", triangles ", i0, " -> ", i0, &
               &", basis function ", i0)', r, k, list_1(k, BASIS_EDGE), &
               list_1(k, BASIS_TRI_PLUS), list_1(k, BASIS_TRI_MINUS), list_1(k, BASIS_GLOBAL_INDEX)
       end do
     end associate
  end do
end program example
