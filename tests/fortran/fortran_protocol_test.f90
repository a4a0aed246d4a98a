! Both passes from Fortran, over a mesh declared the way a Fortran solver
! declares it: triangle records with components of their own in front,
! arrays with lower bounds other than 1, the edge table a strided section of
! a larger array, lists allocated with rows from 1 and columns 0 to 10.
! The mesh: a dielectric tetrahedron (region 2) in free space (region 1) with
! a metal fin on its edge 1-2; triangles 0..4, edges 11..16.
program fortran_protocol_test
  use, intrinsic :: iso_c_binding
  use kestrom
  implicit none

  interface
     subroutine kestrom_layout_probe(sizes) bind(C)
       import :: c_int64_t
       integer(c_int64_t), intent(out) :: sizes(8)
     end subroutine kestrom_layout_probe
  end interface

  type :: solver_triangle
     integer(c_int32_t) :: id
     real(c_double) :: area
     integer(c_int32_t) :: nodes(3)
     type(mesh_triangle) :: phys
  end type solver_triangle

  type :: list_storage
     integer(c_int32_t), allocatable :: rows(:, :)
  end type list_storage

  type(solver_triangle), target :: tris(0:4)
  integer(c_int32_t), target :: store(12, 0:8)     ! edges 11..16 in every second row
  type(region_basis), target :: regions(1:2)
  type(list_storage), target :: lists(1:2, 1:2)
  type(surface_mesh) :: mesh
  type(region_set) :: set
  integer(c_int32_t) :: seen(0:2), seq(0:2), e, k, r, n
  integer(c_int64_t) :: sizes(8)
  integer :: checks = 0, failures = 0
  integer(c_int32_t), parameter :: rows(0:8, 6) = reshape([ &
       3, 1, 2, 0, 3, 4, 5, 1, 4, &
       2, 1, 3, 0, 2, 2, 4, 0, 0, &
       2, 1, 4, 1, 2, 2, 3, 0, 0, &
       2, 2, 3, 0, 1, 3, 4, 0, 0, &
       2, 2, 4, 1, 1, 3, 3, 0, 0, &
       2, 3, 4, 2, 1, 3, 2, 0, 0], [9, 6])
  ! Expected list_1 rows: edge, tri_plus, tri_minus, global number.
  integer(c_int32_t), parameter :: region_1(4, 7) = reshape([ &
       11, 4, 1, 1,  11, 0, 4, 1,  12, 2, 0, 2,  13, 2, 1, 4, &
       14, 3, 0, 6,  15, 3, 1, 8,  16, 3, 2, 10], [4, 7])
  integer(c_int32_t), parameter :: region_2(4, 6) = reshape([ &
       11, 1, 0, 1,  12, 0, 2, 2,  13, 1, 2, 4, &
       14, 0, 3, 6,  15, 1, 3, 8,  16, 2, 3, 10], [4, 6])

  call kestrom_layout_probe(sizes)
  call check(sizes(1) == c_sizeof(bounded_array_dim()), "size of bounded_array_dim")
  call check(sizes(2) == c_sizeof(bounded_array_1()), "size of bounded_array_1")
  call check(sizes(3) == c_sizeof(bounded_array_2()), "size of bounded_array_2")
  call check(sizes(4) == c_sizeof(mesh_triangle()), "size of mesh_triangle")
  call check(sizes(5) == c_sizeof(mesh), "size of surface_mesh")
  call check(sizes(6) == c_sizeof(regions(1)), "size of region_basis")
  call check(sizes(7) == c_sizeof(set), "size of region_set")
  call check(sizes(8) == address(c_loc(regions(1)%count_2)) - address(c_loc(regions(1))), &
       "offset of count_2")

  do k = 0, 4
     tris(k)%id = 1000 + k
     tris(k)%area = 0.5d0
     tris(k)%nodes = -1
     tris(k)%phys = mesh_triangle(10, 2, 1, FACE_INTERFACE, 1, 1)
  end do
  tris(4)%phys = mesh_triangle(20, 1, 1, FACE_METAL, 1, 1)

  store = -7
  do e = 1, 6
     store(2 * e - 1, :) = rows(:, e)
  end do

  mesh%triangles = kestrom_describe_triangles_in(tris(0)%phys, storage_size(tris) / 8, &
                                                 lbound(tris, 1), size(tris))
  mesh%edges = kestrom_describe(store(1:11:2, :), 11, 0)
  call check(address(mesh%edges%base) == address(c_loc(store(1, 0))) .and. &
       mesh%edges%dim(1)%stride == 8 .and. mesh%edges%dim(2)%stride == 48, &
       "the edge section is described in place, with its strides")
  set%regions = kestrom_describe(regions, lbound(regions, 1))
  set%basis_total = 0

  do e = 11, 16
     if (rows(0, e - 10) == 2) then
        call kestrom_2_0(e, mesh, set)
     else
        call kestrom_3_0(e, mesh, set)
     end if
  end do
  call check(regions(1)%count_1 == 7 .and. regions(1)%count_2 == 5, "region 1 counts")
  call check(regions(2)%count_1 == 6 .and. regions(2)%count_2 == 5, "region 2 counts")

  do r = 1, 2
     allocate(lists(r, 1)%rows(1:regions(r)%count_1, 0:10), source=0_c_int32_t)
     allocate(lists(r, 2)%rows(1:regions(r)%count_2, 0:10), source=0_c_int32_t)
     regions(r)%list_1 = kestrom_describe(lists(r, 1)%rows, 1, 0)
     regions(r)%list_2 = kestrom_describe(lists(r, 2)%rows, 1, 0)
     regions(r)%count_1 = 0
     regions(r)%count_2 = 0
  end do
  seen = 0
  seq = [3, 3, 3]

  do e = 11, 16
     if (rows(0, e - 10) == 2) then
        call kestrom_2(e, mesh, set, 4_c_int32_t, seen, seq)
     else
        call kestrom_3(e, mesh, set, 4_c_int32_t, seen, seq)
     end if
  end do

  call check(set%basis_total == 11, "basis_total")
  call check(regions(1)%count_1 == 7 .and. regions(2)%count_1 == 6, "list_1 filled exactly")
  call check(regions(1)%count_2 == 5 .and. regions(2)%count_2 == 5, "list_2 filled exactly")
  do r = 1, 2
     n = regions(r)%count_1
     do k = 1, n
        if (r == 1) then
           call check_row(lists(r, 1)%rows(k, :), region_1(:, k), k)
        else
           call check_row(lists(r, 1)%rows(k, :), region_2(:, k), k)
        end if
     end do
  end do
  call check(all(seen == [0, 1, 1]) .and. all(seq == [3, 4, 4]), "region_seen and region_seq")
  call check(all(store(2:12:2, :) == -7), "rows of the edge store outside the section")

  print '(i0, " passed, ", i0, " failed")', checks - failures, failures
  if (failures > 0) error stop 1

contains

  subroutine check(ok, what)
    logical, intent(in) :: ok
    character(*), intent(in) :: what
    checks = checks + 1
    if (.not. ok) then
       failures = failures + 1
       print '("FAILED: ", a)', what
    end if
  end subroutine check

  subroutine check_row(row, want, k)
    integer(c_int32_t), intent(in) :: row(0:10), want(4)
    integer(c_int32_t), intent(in) :: k
    character(len=32) :: label
    write (label, '("row ", i0, " of edge ", i0)') k, want(1)
    call check(row(BASIS_EDGE) == want(1), "edge, " // trim(label))
    call check(row(BASIS_NODE_1) == rows(1, want(1) - 10), "node_1, " // trim(label))
    call check(row(BASIS_TRI_PLUS) == want(2), "tri_plus, " // trim(label))
    call check(row(BASIS_TRI_MINUS) == want(3), "tri_minus, " // trim(label))
    call check(row(BASIS_LOCAL_INDEX) == k, "local_index, " // trim(label))
    call check(row(BASIS_GLOBAL_INDEX) == want(4), "global_index, " // trim(label))
    call check(row(BASIS_SOURCE_ID) == 4, "source_id, " // trim(label))
    call check(row(BASIS_REGION_SEQ) == 4, "region_seq, " // trim(label))
  end subroutine check_row

  pure function address(p) result(a)
    type(c_ptr), intent(in) :: p
    integer(c_intptr_t) :: a
    a = transfer(p, a)
  end function address

end program fortran_protocol_test
