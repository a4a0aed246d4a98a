! Both passes from Fortran over a mesh read from the plain-text files that the
! kestrom program writes with --text, with the regions held as a solver usually
! holds them: one derived type per region, numbered from 0, with allocatable
! lists sized from that region's own counts.
!
!   basis_lists_fortran DIR
!
! DIR/triangles.txt  T, then one line per triangle 1..T:
!                    surface_tag region_a region_b face_kind active_a active_b
! DIR/edges.txt      E and C, then one line per edge 1..E: its C cells,
!                    columns 0..C-1 (tri_count, node_1, node_2, then triangle
!                    and free vertex of each triangle), unused cells 0
!
! Prints the number of basis functions and every region's list sizes, as the
! C++ example basis_lists does.
program basis_lists_fortran
  use, intrinsic :: iso_c_binding, only: c_int32_t
  use, intrinsic :: iso_fortran_env, only: error_unit
  use kestrom
  implicit none

  ! A region of the solver: its record for the library, and its lists.
  type :: solver_region
     type(region_basis) :: basis
     integer(c_int32_t), allocatable :: list_1(:, :), list_2(:, :)
  end type solver_region

  type(mesh_triangle), allocatable, target :: tris(:)
  integer(c_int32_t), allocatable, target :: edges(:, :)
  type(solver_region), allocatable, target :: regions(:)
  integer(c_int32_t), allocatable :: seen(:), seq(:)
  type(surface_mesh) :: mesh
  type(region_set) :: set
  character(len=4096) :: dir
  integer(c_int32_t) :: r, last
  integer :: counts(2)

  if (command_argument_count() /= 1) call fail('usage: basis_lists_fortran DIR')
  call get_command_argument(1, dir)
  call read_triangles(trim(dir) // '/triangles.txt', tris)
  call read_edges(trim(dir) // '/edges.txt', edges)

  ! Regions 0 to the highest number on any side.
  if (minval([tris%region_a, tris%region_b]) < 0) call fail('a region number below 0')
  last = maxval([tris%region_a, tris%region_b])
  allocate(regions(0:last), seen(0:last), seq(0:last))

  ! Triangles and edges are numbered from 1, as the arrays are.
  mesh%triangles = kestrom_describe_triangles(tris(1), tris(size(tris)), 1, size(tris))
  mesh%edges = kestrom_describe_edges(edges, triangles=mesh%triangles)
  set%regions = kestrom_describe_regions(regions(0)%basis, regions(last)%basis, 0, size(regions))

  call kestrom_count_pass(edges(:, 0), 1, mesh, set)     ! counting pass, edges 1..E

  do r = 0, last                                         ! each region's lists, from its counts
     associate (b => regions(r)%basis)
       allocate(regions(r)%list_1(b%count_1, 0:10), regions(r)%list_2(b%count_2, 0:10))
       b%list_1 = kestrom_describe_list(regions(r)%list_1)
       b%list_2 = kestrom_describe_list(regions(r)%list_2)
       b%count_1 = 0
       b%count_2 = 0
     end associate
  end do
  set%basis_total = 0
  seen = 0
  seq = 0

  call kestrom_fill_pass(edges(:, 0), 1, mesh, set, 1_c_int32_t, seen, seq)   ! filling pass

  print '(i0, " edges, ", i0, " triangles, ", i0, " basis functions")', size(edges, 1), &
       size(tris), set%basis_total
  do r = 0, last
     ! The filling pass ends on the counts of the counting pass.
     counts = [regions(r)%basis%count_1, regions(r)%basis%count_2]
     if (counts(1) /= size(regions(r)%list_1, 1) .or. counts(2) /= size(regions(r)%list_2, 1)) &
          call fail('the filling pass did not fill the lists exactly')
     print '("region ", i0, " list_1: ", i0, a)', r, counts(1), trim(rows(counts(1)))
     print '("region ", i0, " list_2: ", i0, a)', r, counts(2), trim(rows(counts(2)))
  end do
  deallocate(tris, edges, regions, seen, seq)

contains

  subroutine read_triangles(path, tris)
    character(*), intent(in) :: path
    type(mesh_triangle), allocatable, intent(out) :: tris(:)
    integer :: unit, status, count, t
    open (newunit=unit, file=path, status='old', action='read', iostat=status)
    if (status /= 0) call fail('cannot open ' // path)
    read (unit, *, iostat=status) count
    if (status /= 0 .or. count < 1) call fail(path // ': no triangle count on the first line')
    allocate(tris(count))
    do t = 1, count
       read (unit, *, iostat=status) tris(t)
       if (status /= 0) call fail(path // ': a triangle line is short or not numbers')
    end do
    close (unit)
  end subroutine read_triangles

  subroutine read_edges(path, edges)
    character(*), intent(in) :: path
    integer(c_int32_t), allocatable, intent(out) :: edges(:, :)
    integer :: unit, status, count, columns, e
    open (newunit=unit, file=path, status='old', action='read', iostat=status)
    if (status /= 0) call fail('cannot open ' // path)
    read (unit, *, iostat=status) count, columns
    if (status /= 0 .or. count < 0 .or. columns < 1) &
         call fail(path // ': no edge and column counts on the first line')
    allocate(edges(count, 0:columns - 1))
    do e = 1, count
       read (unit, *, iostat=status) edges(e, :)
       if (status /= 0) call fail(path // ': an edge line is short or not numbers')
    end do
    close (unit)
  end subroutine read_edges

  pure function rows(n)
    integer, intent(in) :: n
    character(len=5) :: rows
    rows = merge(' row ', ' rows', n == 1)
  end function rows

  subroutine fail(message)
    character(*), intent(in) :: message
    write (error_unit, '("basis_lists_fortran: ", a)') message
    ! The message first, then a plain stop: ERROR STOP adds a backtrace, and
    ! unit 0 is buffered when standard error is a pipe or a file.
    flush (error_unit)
    stop 1
  end subroutine fail

end program basis_lists_fortran
