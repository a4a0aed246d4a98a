! Both passes from Fortran over a Gmsh model that the program prepares
! itself, with no text files: kestrom_prepare reads the mesh (or meshes the
! model) as the kestrom program does and hands back the triangle records
! and the edge table in the layouts the describe helpers take. The regions
! are held as in basis_lists.f90: one derived type per region, numbered
! from 0, with allocatable lists sized from that region's own counts.
!
!   basis_lists_prepared MODEL [METAL_NAME]...
!
! MODEL is a .msh, or a .geo, .step or .brep model; every METAL_NAME is a
! physical-surface name taken as metal besides "metal". Prints the number
! of basis functions and every region's list sizes, as basis_lists.f90 does.
program basis_lists_prepared
  use, intrinsic :: iso_c_binding, only: c_int32_t
  use, intrinsic :: iso_fortran_env, only: error_unit
  use kestrom
  implicit none

  type :: solver_region
     type(region_basis) :: basis
     integer(c_int32_t), allocatable :: list_1(:, :), list_2(:, :)
  end type solver_region

  type(kestrom_model), target :: model
  type(solver_region), allocatable, target :: regions(:)
  integer(c_int32_t), allocatable :: seen(:), seq(:)
  type(surface_mesh) :: mesh
  type(region_set) :: set
  character(len=4096) :: path
  character(len=256), allocatable :: metal(:)
  character(:), allocatable :: message
  integer :: status, i, counts(2)
  integer(c_int32_t) :: r, last

  if (command_argument_count() < 1) call fail('usage: basis_lists_prepared MODEL [METAL_NAME]...')
  call get_command_argument(1, path)
  allocate(metal(command_argument_count() - 1))
  do i = 1, size(metal)
     call get_command_argument(i + 1, metal(i))
  end do

  call kestrom_prepare(trim(path), model, status, message, metal_names=metal)
  if (status /= KESTROM_PREP_OK) call fail(message)
  do i = 1, size(model%notes)
     write (error_unit, '("note: ", a)') model%notes(i)%text
  end do

  ! Regions 0..last_region; triangles and edges numbered from 1.
  last = model%last_region
  allocate(regions(0:last), seen(0:last), seq(0:last))
  associate (t => model%triangles)
    mesh%triangles = kestrom_describe_triangles(t(1), t(size(t)), 1, size(t))
  end associate
  mesh%edges = kestrom_describe_edges(model%edges, triangles=mesh%triangles)
  set%regions = kestrom_describe_regions(regions(0)%basis, regions(last)%basis, 0, size(regions))

  call kestrom_count_pass(model%edges(:, 0), 1, mesh, set)     ! counting pass, edges 1..E

  do r = 0, last                                               ! each region's lists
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

  call kestrom_fill_pass(model%edges(:, 0), 1, mesh, set, 1_c_int32_t, seen, seq)   ! filling pass

  print '(i0, " edges, ", i0, " triangles, ", i0, " basis functions")', size(model%edges, 1), &
       size(model%triangles), set%basis_total
  do r = 0, last
     counts = [regions(r)%basis%count_1, regions(r)%basis%count_2]
     if (counts(1) /= size(regions(r)%list_1, 1) .or. counts(2) /= size(regions(r)%list_2, 1)) &
          call fail('the filling pass did not fill the lists exactly')
     print '("region ", i0, " list_1: ", i0, a)', r, counts(1), trim(rows(counts(1)))
     print '("region ", i0, " list_2: ", i0, a)', r, counts(2), trim(rows(counts(2)))
  end do
  deallocate(regions, seen, seq, metal, message)

contains

  pure function rows(n)
    integer, intent(in) :: n
    character(len=5) :: rows
    rows = merge(' row ', ' rows', n == 1)
  end function rows

  subroutine fail(message)
    character(*), intent(in) :: message
    write (error_unit, '("basis_lists_prepared: ", a)') message
    ! The message first, then a plain stop: ERROR STOP adds a backtrace, and
    ! unit 0 is buffered when standard error is a pipe or a file.
    flush (error_unit)
    stop 1
  end subroutine fail

end program basis_lists_prepared
