! kestrom_prepare with order= and kestrom_prep_solver_arrays from Fortran:
! the edges along the Hilbert curve, both passes taking them in that order,
! and each unknown's place and every region's incidence equal to the
! files the program wrote for the same model and order.
!
!   fortran_solver_arrays_test MODEL DIR START
!     DIR holds the program's output of MODEL with --order hilbert
!     --solver-arrays --start START.
program fortran_solver_arrays_test
  use, intrinsic :: iso_c_binding, only: c_int8_t, c_int32_t, c_int64_t, c_double
  use, intrinsic :: iso_fortran_env, only: error_unit
  use kestrom
  implicit none

  type :: basis_row_store
     integer(c_int32_t), allocatable :: list_1(:, :), list_2(:, :)
  end type basis_row_store

  type(kestrom_model), target :: model, unprepared
  type(region_basis), allocatable, target :: regions(:)
  type(basis_row_store), allocatable, target :: lists(:)
  type(region_set) :: set
  type(kestrom_solver_arrays) :: arrays
  character(len=4096) :: path, dir, word
  character(:), allocatable :: message
  real(c_double), allocatable :: places(:)
  integer(c_int32_t) :: start
  integer :: status, failures = 0

  call get_command_argument(1, path)
  call get_command_argument(2, dir)
  call get_command_argument(3, word)
  read (word, *) start

  call kestrom_prepare(trim(path), model, status, message)
  call check('table order: no edge_order', status == KESTROM_PREP_OK .and. .not. allocated(model%edge_order))
  call kestrom_prepare(trim(path), model, status, message, order=KESTROM_PREP_ORDER_HILBERT)
  if (status /= KESTROM_PREP_OK) then
     write (error_unit, '(a)') message
     error stop 1
  end if
  call check('edge_order a permutation of the edges', is_permutation(model%edge_order, size(model%edges, 1)))
  call kestrom_prepare(trim(path), unprepared, status, message, order=2)
  call check('no third order', status == KESTROM_PREP_BAD_ARGUMENT)

  call both_passes(model)
  call kestrom_prep_solver_arrays(model, set, start, arrays, status, message)
  call check('made', status == KESTROM_PREP_OK .and. message == '')
  if (status == KESTROM_PREP_OK) then
     call npy_reals('unknowns.npy', places)
     call check('places equal the program''s', size(arrays%unknowns, 2) == set%basis_total - start .and. &
                size(places) == size(arrays%unknowns))
     if (size(places) == size(arrays%unknowns)) &
          call check('places equal the program''s', all(arrays%unknowns == reshape(places, shape(arrays%unknowns))))
     call check_incidence()
  end if

  call kestrom_prep_solver_arrays(unprepared, set, start, arrays, status, message)
  call check('unprepared model', status == KESTROM_PREP_BAD_ARGUMENT .and. &
             message == 'kestrom_prep_solver_arrays: the model was not prepared' .and. &
             .not. allocated(arrays%unknowns) .and. .not. allocated(arrays%incidence))
  call kestrom_prep_solver_arrays(model, set, set%basis_total + 1, arrays, status, message)
  call check('start above basis_total', status == KESTROM_PREP_BAD_ARGUMENT .and. index(message, 'below start') > 0)

  deallocate(message, regions, lists)
  if (allocated(places)) deallocate(places)
  if (failures > 0) error stop 1
  print '(a)', 'the solver arrays as expected'

contains

  subroutine check(what, ok)
    character(*), intent(in) :: what
    logical, intent(in) :: ok
    if (ok) return
    write (error_unit, '("FAILED: ", a)') what
    failures = failures + 1
  end subroutine check

  logical function is_permutation(order, count)
    integer(c_int32_t), intent(in) :: order(:)
    integer, intent(in) :: count
    logical, allocatable :: taken(:)
    integer :: i
    is_permutation = size(order) == count .and. all(order >= 1 .and. order <= count)
    if (.not. is_permutation) return
    allocate(taken(count))
    taken = .false.
    do i = 1, count
       is_permutation = is_permutation .and. .not. taken(order(i))
       taken(order(i)) = .true.
    end do
  end function is_permutation

  ! Both passes along edge_order, lists sized from the counts.
  subroutine both_passes(m)
    type(kestrom_model), intent(in), target :: m
    integer(c_int32_t), allocatable :: seen(:), seq(:)
    type(surface_mesh) :: mesh
    integer :: r, i
    allocate(regions(0:m%last_region), lists(0:m%last_region), seen(0:m%last_region), seq(0:m%last_region))
    mesh%triangles = kestrom_describe_triangles(m%triangles(1), m%triangles(size(m%triangles)), &
                                                1, size(m%triangles))
    mesh%edges = kestrom_describe_edges(m%edges, triangles=mesh%triangles)
    set%regions = kestrom_describe_regions(regions(0), regions(m%last_region), 0, size(regions))
    do i = 1, size(m%edge_order)
       call kestrom_count_edge(m%edge_order(i), m%edges(m%edge_order(i), 0), mesh, set)
    end do
    do r = 0, m%last_region
       allocate(lists(r)%list_1(regions(r)%count_1, 0:10), lists(r)%list_2(regions(r)%count_2, 0:10))
       regions(r)%list_1 = kestrom_describe_list(lists(r)%list_1)
       regions(r)%list_2 = kestrom_describe_list(lists(r)%list_2)
       regions(r)%count_1 = 0
       regions(r)%count_2 = 0
    end do
    seen = 0
    seq = 0
    set%basis_total = start
    do i = 1, size(m%edge_order)
       call kestrom_fill_edge(m%edge_order(i), m%edges(m%edge_order(i), 0), mesh, set, 1_c_int32_t, seen, seq)
    end do
  end subroutine both_passes

  ! Every region's incidence against the program's files, and each of its
  ! rows exactly twice, once on its plus triangle and once on its minus one.
  subroutine check_incidence()
    integer(c_int64_t), allocatable :: offsets(:, :), flat(:)
    integer(c_int32_t), allocatable :: rows(:), numbers(:), plus(:), minus(:)
    integer(c_int8_t), allocatable :: halves(:)
    integer(c_int64_t) :: first, last, k
    integer :: i, t, r, row, triangles
    triangles = size(model%triangles)
    call npy_int64s('incidence_offsets.npy', flat)
    allocate(offsets(triangles + 1, size(model%regions)))
    offsets(:, :) = reshape(flat, shape(offsets))
    call npy_int32s('incidence_rows.npy', rows)
    call npy_int32s('incidence_numbers.npy', numbers)
    call npy_int8s('incidence_halves.npy', halves)
    call check('a record per region', size(arrays%incidence) == size(model%regions))
    do i = 1, min(size(arrays%incidence), size(model%regions))
       associate (inc => arrays%incidence(i))
         r = model%regions(i)%region
         first = offsets(1, i)
         last = offsets(triangles + 1, i)
         call check('region', inc%region == r)
         call check('offsets (0:T) equal the program''s from 0', lbound(inc%offsets, 1) == 0 .and. &
                    all(inc%offsets == offsets(:, i) - first))
         call check('entries equal the program''s', all(inc%rows == rows(first + 1:last)) .and. &
                    all(inc%halves == halves(first + 1:last)) .and. all(inc%numbers == numbers(first + 1:last)))
         allocate(plus(0:regions(r)%count_1 + regions(r)%count_2 - 1), &
                  minus(0:regions(r)%count_1 + regions(r)%count_2 - 1))
         plus = 0
         minus = 0
         do t = 1, triangles
            do k = inc%offsets(t - 1) + 1, inc%offsets(t)
               row = inc%rows(k)
               if (inc%halves(k) == 1) then
                  plus(row) = plus(row) + 1
                  call check('plus half on its triangle', cell(r, row, BASIS_TRI_PLUS) == t)
               else
                  minus(row) = minus(row) + 1
                  call check('minus half on its triangle', cell(r, row, BASIS_TRI_MINUS) == t)
               end if
               call check('the row''s number', cell(r, row, BASIS_GLOBAL_INDEX) == inc%numbers(k))
            end do
         end do
         call check('every row twice, once per half', all(plus == 1) .and. all(minus == 1))
         deallocate(plus, minus)
       end associate
    end do
  end subroutine check_incidence

  ! Column c of row `row` (from 0) of region r: list_1 rows first.
  integer(c_int32_t) function cell(r, row, c)
    integer, intent(in) :: r, row
    integer(c_int32_t), intent(in) :: c
    if (row < regions(r)%count_1) then
       cell = lists(r)%list_1(row + 1, c)
    else
       cell = lists(r)%list_2(row - regions(r)%count_1 + 1, c)
    end if
  end function cell

  ! A .npy file of DIR opened for reading: its unit, where its data start
  ! and how many bytes they are.
  subroutine open_npy(name, unit, data_start, data_bytes)
    character(*), intent(in) :: name
    integer, intent(out) :: unit, data_start, data_bytes
    character(6) :: magic
    integer(c_int8_t) :: version(2), length(2)
    integer :: size_bytes
    open (newunit=unit, file=trim(dir) // '/' // name, access='stream', form='unformatted', &
          status='old', action='read')
    inquire (unit=unit, size=size_bytes)
    read (unit) magic, version, length
    if (version(1) /= 1) error stop 'expected a .npy file of version 1'
    data_start = 11 + iand(int(length(1)), 255) + 256 * iand(int(length(2)), 255)
    data_bytes = size_bytes - data_start + 1
  end subroutine open_npy

  subroutine npy_reals(name, v)
    character(*), intent(in) :: name
    real(c_double), allocatable, intent(out) :: v(:)
    integer :: unit, at, bytes
    call open_npy(name, unit, at, bytes)
    allocate(v(bytes / 8))
    read (unit, pos=at) v
    close (unit)
  end subroutine npy_reals

  subroutine npy_int64s(name, v)
    character(*), intent(in) :: name
    integer(c_int64_t), allocatable, intent(out) :: v(:)
    integer :: unit, at, bytes
    call open_npy(name, unit, at, bytes)
    allocate(v(bytes / 8))
    read (unit, pos=at) v
    close (unit)
  end subroutine npy_int64s

  subroutine npy_int32s(name, v)
    character(*), intent(in) :: name
    integer(c_int32_t), allocatable, intent(out) :: v(:)
    integer :: unit, at, bytes
    call open_npy(name, unit, at, bytes)
    allocate(v(bytes / 4))
    read (unit, pos=at) v
    close (unit)
  end subroutine npy_int32s

  subroutine npy_int8s(name, v)
    character(*), intent(in) :: name
    integer(c_int8_t), allocatable, intent(out) :: v(:)
    integer :: unit, at, bytes
    call open_npy(name, unit, at, bytes)
    allocate(v(bytes / 1))
    read (unit, pos=at) v
    close (unit)
  end subroutine npy_int8s

end program fortran_solver_arrays_test
