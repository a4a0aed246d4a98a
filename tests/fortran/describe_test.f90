! The describe helpers on the layouts a Fortran solver uses: the same mesh
! held in six ways, each described with the helpers and run through both
! passes; every layout must give the rows of the first.
! The mesh: a dielectric tetrahedron (region 2) in free space (region 1) with
! a metal fin on its edge 1-2; triangles 0..4, edges 11..16. Region records
! 0..2 (region 0 receives nothing) are the region_basis components of the
! solver's own region type, each with allocatable lists sized from its counts.
program describe_test
  use, intrinsic :: iso_c_binding
  use kestrom
  implicit none

  ! The six fields held as a type(mesh_triangle) component, after the
  ! solver's own components.
  type :: phys_triangle
     integer(c_int32_t) :: id
     real(c_double) :: area
     type(mesh_triangle) :: phys
  end type phys_triangle

  ! The six fields held as plain components, after the solver's own.
  type :: plain_triangle
     real(c_double) :: area
     integer(c_int32_t) :: id, tag, reg_a, reg_b, kind, act_a, act_b
  end type plain_triangle

  type :: solver_region
     type(region_basis) :: basis
     integer(c_int32_t), allocatable :: list_1(:, :), list_2(:, :)
  end type solver_region

  integer(c_int32_t), parameter :: rows(0:8, 6) = reshape([ &
       3, 1, 2, 0, 3, 4, 5, 1, 4, &
       2, 1, 3, 0, 2, 2, 4, 0, 0, &
       2, 1, 4, 1, 2, 2, 3, 0, 0, &
       2, 2, 3, 0, 1, 3, 4, 0, 0, &
       2, 2, 4, 1, 1, 3, 3, 0, 0, &
       2, 3, 4, 2, 1, 3, 2, 0, 0], [9, 6])
  type(mesh_triangle), parameter :: fields(0:4) = [ &
       mesh_triangle(10, 2, 1, FACE_INTERFACE, 1, 1), mesh_triangle(10, 2, 1, FACE_INTERFACE, 1, 1), &
       mesh_triangle(10, 2, 1, FACE_INTERFACE, 1, 1), mesh_triangle(10, 2, 1, FACE_INTERFACE, 1, 1), &
       mesh_triangle(20, 1, 1, FACE_METAL, 1, 1)]
  ! A record between the live ones: a region number that is not in the
  ! region set, so that a description that reads it goes wrong at once.
  type(mesh_triangle), parameter :: junk = mesh_triangle(-5, 99, 99, 7, 9, 9)

  type(mesh_triangle), target :: whole(0:4)
  integer(c_int32_t), allocatable, target :: table(:, :), wide(:, :)
  integer(c_int32_t), target :: store(12, 0:8)
  type(phys_triangle), target :: phys(0:9)
  type(plain_triangle), target :: plain(0:9), contiguous_plain(0:4)
  type(surface_mesh) :: mesh
  integer(c_int32_t), allocatable :: reference(:, :), got(:, :)
  integer :: checks = 0, failures = 0, k, layout
  character(len=40) :: name

  whole = fields
  allocate(table(11:16, 0:8))
  table = transpose(rows)
  store = -7
  store(1:11:2, :) = table
  do k = 0, 9
     phys(k) = phys_triangle(1000 + k, 0.5d0, junk)
     plain(k) = plain_triangle(0.5d0, 1000 + k, junk%surface_tag, junk%region_a, &
          junk%region_b, junk%face_kind, junk%active_a, junk%active_b)
  end do
  do k = 0, 4
     phys(2 * k)%phys = fields(k)
     plain(2 * k) = plain_triangle(0.5d0, 1000 + k, fields(k)%surface_tag, fields(k)%region_a, &
          fields(k)%region_b, fields(k)%face_kind, fields(k)%active_a, fields(k)%active_b)
  end do

  contiguous_plain = plain(0:8:2)

  ! Empty until the first layout fills it, so that its bounds are set on
  ! every pass of the loop.
  allocate(reference(0, 0))
  do layout = 1, 6
     select case (layout)
     case (1)
        name = 'whole arrays, bounds from the arrays'
        mesh%triangles = kestrom_describe_triangles(whole(0), whole(4), 0, size(whole))
        mesh%edges = kestrom_describe_edges(table, triangles=mesh%triangles)
        call check(all(mesh%edges%dim%lower_bound == [11, 0]) .and. &
             all(mesh%edges%dim%stride == [4, 24]), 'bounds and strides of ' // name)
     case (2)
        name = 'edge table a strided section'
        mesh%triangles = kestrom_describe(whole, 0)
        mesh%edges = kestrom_describe_edges(store(1:11:2, :), 11, 0, mesh%triangles)
        call check(address(mesh%edges%base) == address(c_loc(store(1, 0))) .and. &
             all(mesh%edges%dim%stride == [8, 48]), 'base and strides of ' // name)
     case (3)
        name = 'mesh_triangle components, strided'
        mesh%triangles = kestrom_describe_triangles(phys(0)%phys, phys(8)%phys, 0, 5)
        mesh%edges = kestrom_describe_edges(table, triangles=mesh%triangles)
        call check(address(mesh%triangles%base) == address(c_loc(phys(0)%phys)) .and. &
             mesh%triangles%dim(1)%stride == 2 * (storage_size(phys) / 8), &
             'base and stride of ' // name)
     case (4)
        name = 'plain components, strided'
        mesh%triangles = kestrom_describe_triangle_fields(plain(0)%tag, plain(0)%reg_a, &
             plain(0)%reg_b, plain(0)%kind, plain(0)%act_a, plain(0)%act_b, plain(8)%tag, 0, 5)
        mesh%edges = kestrom_describe_edges(table, triangles=mesh%triangles)
        call check(address(mesh%triangles%base) == address(c_loc(plain(0)%tag)) .and. &
             mesh%triangles%dim(1)%stride == 2 * (storage_size(plain) / 8), &
             'base and stride of ' // name)
     case (5)
        ! Room for junctions of four triangles: the widest row uses fewer
        ! columns than the table has, which is allowed.
        name = 'edge table with columns 0..10'
        allocate(wide(11:16, 0:10), source=0_c_int32_t)
        wide(:, 0:8) = table
        mesh%triangles = kestrom_describe_triangles(whole(0), whole(4), 0, size(whole))
        mesh%edges = kestrom_describe_edges(wide, triangles=mesh%triangles)
     case (6)
        ! The older forms, on whole contiguous arrays, keep working.
        name = 'older forms, plain components'
        mesh%triangles = kestrom_describe_triangle_fields(contiguous_plain(0)%tag, &
             storage_size(contiguous_plain) / 8, 0, size(contiguous_plain))
        mesh%edges = kestrom_describe(table, lbound(table, 1), lbound(table, 2))
     end select
     call both_passes(mesh, got)
     if (layout == 1) then
        reference = got
        call check(size(reference, 2) == 23, 'rows of both passes')
     else
        call check(all(shape(got) == shape(reference)), 'number of rows, ' // name)
        if (all(shape(got) == shape(reference))) &
             call check(all(got == reference), 'rows equal to the first layout, ' // name)
     end if
  end do

  deallocate(table, wide, reference, got)
  print '(i0, " passed, ", i0, " failed")', checks - failures, failures
  if (failures > 0) error stop 1

contains

  ! Both passes over edges 11..16, regions 0..2; every row of every list,
  ! region by region, list_1 before list_2, as columns 0..10 of the result,
  ! with the region in row -2 and the list in row -1.
  subroutine both_passes(mesh, all_rows)
    type(surface_mesh), intent(in) :: mesh
    integer(c_int32_t), allocatable, intent(out) :: all_rows(:, :)
    type(solver_region), allocatable, target :: regs(:)
    type(region_set) :: set
    integer(c_int32_t) :: seen(0:2), seq(0:2), e, r, n

    allocate(regs(0:2))
    set%regions = kestrom_describe_regions(regs(0)%basis, regs(2)%basis, 0, size(regs))
    do e = 11, 16
       call kestrom_count_edge(e, rows(0, e - 10), mesh, set)
    end do
    do r = 0, 2
       allocate(regs(r)%list_1(regs(r)%basis%count_1, 0:10), source=-1_c_int32_t)
       allocate(regs(r)%list_2(regs(r)%basis%count_2, 0:10), source=-1_c_int32_t)
       regs(r)%basis%list_1 = kestrom_describe_list(regs(r)%list_1)
       regs(r)%basis%list_2 = kestrom_describe_list(regs(r)%list_2)
       regs(r)%basis%count_1 = 0
       regs(r)%basis%count_2 = 0
    end do
    seen = 0
    seq = 0
    do e = 11, 16
       call kestrom_fill_edge(e, rows(0, e - 10), mesh, set, 1_c_int32_t, seen, seq)
    end do
    call check(set%basis_total == 11, 'basis_total, ' // name)
    call check(regs(1)%basis%count_1 == 7 .and. regs(1)%basis%count_2 == 5 .and. &
         regs(2)%basis%count_1 == 6 .and. regs(2)%basis%count_2 == 5 .and. &
         regs(0)%basis%count_1 == 0 .and. regs(0)%basis%count_2 == 0, 'counts, ' // name)

    n = 0
    do r = 0, 2
       n = n + size(regs(r)%list_1, 1) + size(regs(r)%list_2, 1)
    end do
    allocate(all_rows(-2:10, n))
    n = 0
    do r = 0, 2
       call take(regs(r)%list_1, r, 1, all_rows, n)
       call take(regs(r)%list_2, r, 2, all_rows, n)
    end do
    call check(all(all_rows(0:10, :) >= 0), 'every row written, ' // name)

  end subroutine both_passes

  ! Appends the rows of one list to all_rows after column n.
  subroutine take(list, r, which, all_rows, n)
    integer(c_int32_t), intent(in) :: list(:, 0:)
    integer(c_int32_t), intent(in) :: r
    integer, intent(in) :: which
    integer(c_int32_t), intent(inout) :: all_rows(-2:, :)
    integer(c_int32_t), intent(inout) :: n
    integer :: k
    do k = 1, size(list, 1)
       n = n + 1
       all_rows(-2, n) = r
       all_rows(-1, n) = which
       all_rows(0:10, n) = list(k, :)
       call check(list(k, BASIS_EDGE) >= 11 .and. list(k, BASIS_EDGE) <= 16, &
            'edge column, ' // name)
    end do
  end subroutine take

  subroutine check(ok, what)
    logical, intent(in) :: ok
    character(*), intent(in) :: what
    checks = checks + 1
    if (.not. ok) then
       failures = failures + 1
       print '("FAILED: ", a)', what
    end if
  end subroutine check

  pure function address(p) result(a)
    type(c_ptr), intent(in) :: p
    integer(c_intptr_t) :: a
    a = transfer(p, a)
  end function address

end program describe_test
