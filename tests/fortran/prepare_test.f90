! kestrom_prepare from Fortran: refusals as a status and the program's
! message, the options reaching the preparation, and a model whose arrays
! are in the layouts the helpers describe and agree with one another.
!
!   fortran_prepare_test FOLDER   FOLDER holds named_lids.msh
!
! named_lids (figures derived in its .md): 198 triangles, 291 edges, 12 of
! them junctions of three; "Lid" is a name the face rules do not know, so
! 570 basis functions, and 414 with "lid" taken as metal and region 1
! inactive.
program fortran_prepare_test
  use, intrinsic :: iso_c_binding, only: c_int32_t, c_int64_t, c_double
  use, intrinsic :: iso_fortran_env, only: error_unit
  use kestrom
  implicit none

  type :: basis_row_store
     integer(c_int32_t), allocatable :: list_1(:, :), list_2(:, :)
  end type basis_row_store

  type(kestrom_model), target :: model
  character(len=4096) :: folder
  character(:), allocatable :: message, lids, missing
  integer :: status, failures = 0

  call get_command_argument(1, folder)
  lids = trim(folder) // '/named_lids.msh'
  missing = trim(folder) // '/nowhere.msh'

  ! Refusals.
  call kestrom_prepare(missing, model, status, message)
  call check('missing file: status', status == KESTROM_PREP_MODEL_ERROR)
  call check('missing file: message', message == 'kestrom: cannot open ' // missing // &
             ': No such file or directory')
  call check('missing file: no arrays', .not. allocated(model%triangles) .and. &
             .not. allocated(model%edges))
  call kestrom_prepare(lids, model, status, message, mesh_size=-1.0_c_double)
  call check('mesh size below 0', status == KESTROM_PREP_BAD_ARGUMENT .and. &
             index(message, 'mesh_size: a length above 0, not -1') > 0)
  ! The limits reach the preparation in their places of the C options.
  call kestrom_prepare(lids, model, status, message, max_triangles=197_c_int64_t)
  call check('triangle limit', status == KESTROM_PREP_MODEL_ERROR .and. &
             index(message, 'has more than the limit of 197 triangles') > 0)
  call kestrom_prepare(lids, model, status, message, timeout_seconds=-2.0_c_double)
  call check('time limit below 0', status == KESTROM_PREP_BAD_ARGUMENT .and. &
             index(message, 'timeout_seconds: a time in seconds above 0, not -2') > 0)
  call kestrom_prepare(lids, model, status, message, threads=4097)
  call check('threads above 4096', status == KESTROM_PREP_BAD_ARGUMENT .and. &
             index(message, 'threads: a whole number of threads from 0 (one per core) to 4096, not 4097') > 0)
  call kestrom_prepare(lids, model, status, message, merge_tolerance=-1.0_c_double)
  call check('merge tolerance below 0', status == KESTROM_PREP_BAD_ARGUMENT .and. &
             index(message, 'merge_tolerance: a number from 0 up, not -1') > 0)
  call kestrom_prepare(lids, model, status, message, inactive_regions=[2, -3])
  call check('region below 0', status == KESTROM_PREP_BAD_ARGUMENT .and. &
             message == 'kestrom_prepare: inactive_regions: a region number from 0 to 2147483647, not -3')

  ! The model as read, and its arrays against one another.
  call kestrom_prepare(lids, model, status, message, max_triangles=198_c_int64_t, timeout_seconds=60.0_c_double, &
                       trust_geo=.false.)
  call check('named_lids: read', status == KESTROM_PREP_OK .and. message == '')
  if (status /= KESTROM_PREP_OK) then
     write (error_unit, '(a)') message
     error stop 1
  end if
  call check('triangles', size(model%triangles) == 198 .and. all(shape(model%triangle_nodes) == [3, 198]))
  call check('edge table (E, 0:C-1)', size(model%edges, 1) == 291 .and. lbound(model%edges, 2) == 0 &
             .and. size(model%edges, 2) == 9)
  call check('edges by triangle count', count(model%edges(:, 0) == 2) == 279 .and. &
             count(model%edges(:, 0) == 3) == 12)
  call check('nodes (3, N)', size(model%node_coordinates, 1) == 3 .and. &
             size(model%node_coordinates, 2) == size(model%node_tags))
  call check('regions', size(model%regions) == 3 .and. model%last_region == 2)
  call check('region names', model%regions(2)%name == 'left' .and. model%regions(3)%name == 'right' &
             .and. model%regions(1)%name == '')
  call check('unknown name', size(model%unknown_names) == 1)
  if (size(model%unknown_names) == 1) call check('unknown name', model%unknown_names(1)%text == 'Lid')
  call check('Gmsh said nothing', model%gmsh_output == '')
  call check_geometry(model)
  call check('basis functions', basis_total(model) == 570)

  call kestrom_prepare(lids, model, status, message, metal_names=['lid'], inactive_regions=[1])
  call check('options: read', status == KESTROM_PREP_OK)
  call check('options: no unknown name', size(model%unknown_names) == 0)
  call check('options: basis functions', basis_total(model) == 414)

  deallocate(message, lids, missing)
  if (failures > 0) error stop 1
  print '(a)', 'kestrom_prepare as expected'

contains

  subroutine check(what, ok)
    character(*), intent(in) :: what
    logical, intent(in) :: ok
    if (ok) return
    write (error_unit, '("FAILED: ", a)') what
    failures = failures + 1
  end subroutine check

  ! Every edge's nodes and every free vertex are nodes of the triangle
  ! beside them, and every triangle's nodes, looked up by tag, span an area.
  subroutine check_geometry(m)
    type(kestrom_model), intent(in) :: m
    integer :: e, k, t, bad_rows, flat
    real(c_double) :: a(3), b(3), c(3), n(3)
    bad_rows = 0
    do e = 1, size(m%edges, 1)
       do k = 1, m%edges(e, 0)
          t = m%edges(e, 2 * k + 1)
          if (.not. (any(m%triangle_nodes(:, t) == m%edges(e, 1)) .and. &
                     any(m%triangle_nodes(:, t) == m%edges(e, 2)) .and. &
                     any(m%triangle_nodes(:, t) == m%edges(e, 2 * k + 2)))) bad_rows = bad_rows + 1
       end do
    end do
    call check('edge rows name the nodes of their triangles', bad_rows == 0)
    flat = 0
    do t = 1, size(m%triangles)
       a = m%node_coordinates(:, node(m, m%triangle_nodes(1, t)))
       b = m%node_coordinates(:, node(m, m%triangle_nodes(2, t)))
       c = m%node_coordinates(:, node(m, m%triangle_nodes(3, t)))
       n = [(b(2) - a(2)) * (c(3) - a(3)) - (b(3) - a(3)) * (c(2) - a(2)), &
            (b(3) - a(3)) * (c(1) - a(1)) - (b(1) - a(1)) * (c(3) - a(3)), &
            (b(1) - a(1)) * (c(2) - a(2)) - (b(2) - a(2)) * (c(1) - a(1))]
       if (norm2(n) < 1e-12_c_double) flat = flat + 1
    end do
    call check('every triangle spans an area', flat == 0)
  end subroutine check_geometry

  ! The index of a node tag in the ascending node_tags.
  integer function node(m, tag)
    type(kestrom_model), intent(in) :: m
    integer(c_int64_t), intent(in) :: tag
    integer :: lo, hi
    lo = 1
    hi = size(m%node_tags)
    do while (lo < hi)
       node = (lo + hi) / 2
       if (m%node_tags(node) < tag) then
          lo = node + 1
       else
          hi = node
       end if
    end do
    node = lo
    if (m%node_tags(node) /= tag) error stop 'a triangle names a node that is not in node_tags'
  end function node

  ! Both passes over the model, with region lists sized from the counts.
  integer function basis_total(m)
    type(kestrom_model), intent(in), target :: m
    type(region_basis), allocatable, target :: regions(:)
    type(basis_row_store), allocatable, target :: lists(:)
    integer(c_int32_t), allocatable :: seen(:), seq(:)
    type(surface_mesh) :: mesh
    type(region_set) :: set
    integer :: r
    allocate(regions(0:m%last_region), lists(0:m%last_region), seen(0:m%last_region), &
             seq(0:m%last_region))
    mesh%triangles = kestrom_describe_triangles(m%triangles(1), m%triangles(size(m%triangles)), &
                                                1, size(m%triangles))
    mesh%edges = kestrom_describe_edges(m%edges, triangles=mesh%triangles)
    set%regions = kestrom_describe_regions(regions(0), regions(m%last_region), 0, size(regions))
    call kestrom_count_pass(m%edges(:, 0), 1, mesh, set)
    do r = 0, m%last_region
       allocate(lists(r)%list_1(regions(r)%count_1, 0:10), lists(r)%list_2(regions(r)%count_2, 0:10))
       regions(r)%list_1 = kestrom_describe_list(lists(r)%list_1)
       regions(r)%list_2 = kestrom_describe_list(lists(r)%list_2)
       regions(r)%count_1 = 0
       regions(r)%count_2 = 0
    end do
    seen = 0
    seq = 0
    call kestrom_fill_pass(m%edges(:, 0), 1, mesh, set, 1_c_int32_t, seen, seq)
    basis_total = set%basis_total
  end function basis_total

end program fortran_prepare_test
