! kestrom.f90 - Fortran interface of the kestrom library.
!
! The derived types match the records of kestrom.h byte for byte; the four
! routines take every argument by reference, as Fortran passes them.
!
! Describing the caller's arrays. The helpers turn a Fortran array into the
! library's array record without copying it, so that the record points into
! the caller's own storage, and check what they can:
!   kestrom_describe_edges(edges)           the edge table
!   kestrom_describe_list(list)             list_1 or list_2 of a region
!   kestrom_describe_triangles(tris(lo)%phys, tris(hi)%phys, lo, size(tris))
!                                           the mesh_triangle component of one's
!                                           own triangle records
!   kestrom_describe_triangle_fields(tris(lo)%tag, ..., tris(lo)%act_b, &
!                                    tris(hi)%tag, lo, size(tris))
!                                           six plain integer components
!   kestrom_describe_regions(regs(lo)%basis, regs(hi)%basis, lo, size(regs))
!                                           region records
! The edge and list helpers take the lower bounds from the actual argument
! unless they are given, and the strides from the addresses of neighbouring
! elements, so a section is described as it lies in memory; but a section
! (edges(:, 0:), lists(:, :, r)) starts at 1 in every dimension, whatever
! the bounds of the array it is taken from, so for a section give them.
! Records are described from their first and last element, which gives the
! stride of a section of one's own records exactly.
!
! TARGET. Every array described must have the TARGET attribute (or be a
! pointer) and outlive every call that uses its record. The edge and list
! helpers take a pointer argument, so a compiler refuses an array without
! TARGET; the others cannot tell. Without it a record may point into a
! temporary copy that is gone when the helper returns, and an optimising
! compiler may keep values of the array in registers across the routines'
! calls, since nothing it can see changes them: counts and rows read after
! a pass may be stale.
!
! The describe helpers stop with ERROR STOP, after a line on the error unit
! that names the helper and the argument, when an array cannot be what the
! routines need: an edge table without column 0 or with fewer columns than
! its widest row uses (an edge of n triangles uses columns 0 to 2n+2), a list
! without columns 0 to 10, triangle fields that are not six consecutive
! 32-bit integers in the order of mesh_triangle, records that overlap.
!
! Order of output. The routines write their warnings through C's standard
! output, which a Fortran program's unit 6 does not share: lines written to
! unit 6 before a call can reach a file after the call's warning.
! kestrom_count_edge and kestrom_fill_edge flush unit 6 before each call that
! can warn, kestrom_count_pass and kestrom_fill_pass once before a whole
! pass; a caller of the four routines flushes unit 6 itself before each
! call, or before a pass during which it writes nothing to unit 6. An empty
! flush costs a few hundred instructions, more than a two-triangle call.
!
! Preparing a Gmsh model. kestrom_prepare(path, model, status, message)
! reads a mesh or a model into a type(kestrom_model) whose arrays the
! helpers above describe as they are, exactly as the kestrom program
! prepares it; see the interface below. Its body is the submodule in
! kestrom_prepare.f90, which calls libkestrom_prep (and through it Gmsh):
! a caller that does not call kestrom_prepare compiles this file alone and
! links libkestrom alone.
module kestrom
  use, intrinsic :: iso_c_binding, only: c_int8_t, c_int32_t, c_int64_t, c_intptr_t, c_ptr, &
                                         c_null_ptr, c_loc, c_sizeof, c_double
  use, intrinsic :: iso_fortran_env, only: output_unit, error_unit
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
  public :: kestrom_2_0, kestrom_2, kestrom_3_0, kestrom_3, kestrom_count_edge, kestrom_fill_edge, &
            kestrom_count_pass, kestrom_fill_pass
  public :: kestrom_describe_edges, kestrom_describe_list, kestrom_describe_triangles, &
            kestrom_describe_triangle_fields, kestrom_describe_regions, kestrom_describe, &
            kestrom_describe_triangles_in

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
  ! array, with the lower bounds given explicitly (an assumed-shape dummy does
  ! not carry the caller's), usually lbound(array, 1) and lbound(array, 2).
  ! The rank-2 form refuses a second lower bound above 0: the edge table and
  ! the basis lists both number their columns from 0. A component taken
  ! across an array (tris%phys) may reach these as a temporary copy; describe
  ! such records with kestrom_describe_triangles or kestrom_describe_regions.
  interface kestrom_describe
     module procedure describe_int32_2, describe_triangles, describe_regions
  end interface kestrom_describe

  ! kestrom_describe_triangle_fields: the six physics fields of a solver's
  ! own triangle records, kept as plain integer(c_int32_t) components.
  !   kestrom_describe_triangle_fields(tris(lo)%tag, tris(lo)%reg_a, tris(lo)%reg_b, &
  !        tris(lo)%kind, tris(lo)%act_a, tris(lo)%act_b, tris(hi)%tag, lo, size(tris))
  ! checks that the six components lie one after another in the order of
  ! mesh_triangle (a derived type that is neither SEQUENCE nor BIND(C) may
  ! be laid out as the compiler likes) and takes the record stride from the
  ! distance to the last record's tag. The older form takes the first tag
  ! and the record size,
  !   kestrom_describe_triangle_fields(tris(lo)%tag, storage_size(tris) / 8, lo, size(tris))
  ! checks neither, and is right only for a whole, contiguous array.
  interface kestrom_describe_triangle_fields
     module procedure fields_of_records, fields_from_first
  end interface kestrom_describe_triangle_fields

  ! ---- preparing a model -----------------------------------------------

  ! The status of kestrom_prepare, the values of kestrom_prep.h.
  integer, parameter, public :: KESTROM_PREP_OK = 0, KESTROM_PREP_MODEL_ERROR = 1, &
                                KESTROM_PREP_OUT_OF_MEMORY = 2, KESTROM_PREP_BAD_ARGUMENT = 3
  ! The orders of a prepared model's edge_order (the argument order of
  ! kestrom_prepare): the edge table's own, or along a Hilbert curve
  ! through the edges' midpoints, so that nearby basis functions get nearby
  ! global numbers.
  integer, parameter, public :: KESTROM_PREP_ORDER_TABLE = 0, KESTROM_PREP_ORDER_HILBERT = 1

  ! One line of words.
  type, public :: kestrom_text
     character(:), allocatable :: text
  end type kestrom_text

  ! One region of a prepared model.
  type, public :: kestrom_region_info
     integer(c_int32_t) :: region = 0          ! the physical volume's tag; 0 outside every volume
     logical :: metal_filled = .false.         ! a volume named "pec" or "metal"
     character(:), allocatable :: name         ! the physical group's name, '' when it has none
  end type kestrom_region_info

  ! A prepared model, in the layouts the describe helpers take. Declare it
  ! TARGET (its arrays are then targets too) to describe its arrays.
  type, public :: kestrom_model
     type(mesh_triangle), allocatable :: triangles(:)          ! (T): triangle t is triangles(t)
     integer(c_int32_t), allocatable :: edges(:, :)            ! (E, 0:C-1): edge e in row e,
                                                               ! columns from 0, unused cells 0
     integer(c_int64_t), allocatable :: node_tags(:)           ! (N): Gmsh's tags, ascending
     real(c_double), allocatable :: node_coordinates(:, :)     ! (3, N): x, y, z of node_tags(i)
     integer(c_int64_t), allocatable :: triangle_nodes(:, :)   ! (3, T): node tags, Gmsh's order
     type(kestrom_region_info), allocatable :: regions(:)      ! region 0 first, then by number
     integer(c_int32_t) :: last_region = 0     ! regions 0..last_region: size regions, region_seen
                                               ! and region_seq to (0:last_region)
     type(kestrom_text), allocatable :: notes(:)           ! the preparation's notes on the model
     type(kestrom_text), allocatable :: unknown_names(:)   ! surface names the face rules do not know
     character(:), allocatable :: gmsh_output  ! what Gmsh printed, '' for nothing
     integer(c_int32_t), allocatable :: edge_order(:)  ! (E) with KESTROM_PREP_ORDER_HILBERT: the
                                                       ! edges in the order both passes take them
                                                       ! (kestrom_fill_edge(edge_order(i), ...)),
                                                       ! each once; not allocated otherwise
  end type kestrom_model

  ! One region's triangle incidence, compressed rows over triangles 1..T:
  ! triangle t's entries are offsets(t - 1) + 1 to offsets(t), each a row of
  ! the region whose plus or minus half lies on t, that half and the row's
  ! global number. Rows count within the region from 0 as in C: row r is
  ! list_1(r + 1, :) for r below count_1, otherwise list_2(r - count_1 + 1, :).
  ! A triangle's entries come in row order; every row is there exactly
  ! twice, once per half.
  type, public :: kestrom_incidence
     integer(c_int32_t) :: region = 0                 ! as in the model's regions
     integer(c_int64_t), allocatable :: offsets(:)    ! (0:T), from offsets(0) = 0
     integer(c_int32_t), allocatable :: rows(:)       ! the row within the region, from 0
     integer(c_int8_t), allocatable :: halves(:)      ! +1 plus half (BASIS_TRI_PLUS), -1 minus
     integer(c_int32_t), allocatable :: numbers(:)    ! the row's global number
  end type kestrom_incidence

  ! What a fast solver reads beside the lists (kestrom_prep_solver_arrays).
  type, public :: kestrom_solver_arrays
     real(c_double), allocatable :: unknowns(:, :)             ! (4, N), N = basis_total - start:
                                                               ! column g - start, the midpoint of
                                                               ! global number g's edge (x, y, z)
                                                               ! and its radius, the largest distance
                                                               ! from there to a vertex of its triangles
     type(kestrom_incidence), allocatable :: incidence(:)      ! one per region of the model's regions
  end type kestrom_solver_arrays

  public :: kestrom_prepare, kestrom_prep_solver_arrays

  interface
     ! Reads and prepares the mesh or model at path into model, as the
     ! kestrom program does, and sets status to KESTROM_PREP_OK or the status
     ! of the failure, for which message holds the program's line (''
     ! on success). On a failure model's arrays are not allocated. Nothing
     ! is printed and nothing stops the program: Gmsh runs in a child
     ! process, so a damaged file is a failure, never a crash. The options
     ! are those of the program: metal_names (physical-surface names taken
     ! as metal besides "metal", trailing blanks dropped), inactive_regions
     ! (regions whose side flags are 0), mesh_size (element size for a
     ! model meshed here), timeout_seconds (the longest Gmsh may take to
     ! read and mesh it), max_triangles (the most triangles taken), threads
     ! (meshing threads, 0 to 4096; 0, the default, one per core up to 16),
     ! merge_tolerance (for a surface mesh, corners closer than this
     ! fraction of the model's size are one node; 0, the default, is 1e-8)
     ! and trust_geo (read a .geo unsandboxed, its commands free to run programs
     ! and write files); order is KESTROM_PREP_ORDER_TABLE (the default) or
     ! KESTROM_PREP_ORDER_HILBERT, which gives model%edge_order. The arrays
     ! are copied out of the library, so the model's memory is needed twice
     ! for a moment.
     module subroutine kestrom_prepare(path, model, status, message, metal_names, &
                                       inactive_regions, mesh_size, timeout_seconds, &
                                       max_triangles, trust_geo, order, threads, &
                                       merge_tolerance)
       character(*), intent(in) :: path
       type(kestrom_model), intent(out) :: model
       integer, intent(out) :: status
       character(:), allocatable, intent(out) :: message
       character(*), intent(in), optional :: metal_names(:)
       integer, intent(in), optional :: inactive_regions(:)
       real(c_double), intent(in), optional :: mesh_size
       real(c_double), intent(in), optional :: timeout_seconds
       integer(c_int64_t), intent(in), optional :: max_triangles
       logical, intent(in), optional :: trust_geo
       integer, intent(in), optional :: order
       integer, intent(in), optional :: threads
       real(c_double), intent(in), optional :: merge_tolerance
     end subroutine kestrom_prepare

     ! Each unknown's place and every region's triangle incidence into
     ! arrays, from the rows of set after the filling pass over model (in
     ! any edge order), start being the basis_total that pass began from;
     ! set is described over regions 0:model%last_region, as for the
     ! passes. status is KESTROM_PREP_OK or the status of the failure, for
     ! which message holds what is wrong ('' on success):
     ! KESTROM_PREP_BAD_ARGUMENT for a model that was not prepared, a
     ! basis_total below start, a row whose global number is outside
     ! start + 1..basis_total, whose triangle is not the model's or whose
     ! node is not among its nodes. On a failure arrays' components are not
     ! allocated. The lists are only read; the arrays are copied out of the
     ! library's, so they are needed twice for a moment, beside 52 bytes a row.
     module subroutine kestrom_prep_solver_arrays(model, set, start, arrays, status, message)
       type(kestrom_model), intent(in), target :: model
       type(region_set), intent(in) :: set
       integer(c_int32_t), intent(in) :: start
       type(kestrom_solver_arrays), intent(out) :: arrays
       integer, intent(out) :: status
       character(:), allocatable, intent(out) :: message
     end subroutine kestrom_prep_solver_arrays
  end interface

contains

  pure function address(p) result(a)
    type(c_ptr), intent(in) :: p
    integer(c_intptr_t) :: a
    a = transfer(p, a)
  end function address

  function text(i) result(s)
    integer(c_int64_t), intent(in) :: i
    character(:), allocatable :: s
    character(24) :: digits
    write (digits, '(i0)') i
    s = trim(digits)
  end function text

  function range_text(first, count) result(s)
    integer(c_int64_t), intent(in) :: first, count
    character(:), allocatable :: s
    s = text(first) // '..' // text(first + count - 1)
  end function range_text

  ! Ends the program: the helpers are called once while a caller sets up,
  ! and a wrong description would make the routines read or write outside
  ! the caller's arrays.
  subroutine refuse(helper, message)
    character(*), intent(in) :: helper, message
    flush (output_unit)
    write (error_unit, '(a)') helper // ': ' // message
    error stop 1
  end subroutine refuse

  ! ---- checked helpers -------------------------------------------------

  ! The edge table: rows by edge number, columns from 0 (tri_count, node_1,
  ! node_2, then triangle k in column 2k+1 and its free vertex in 2k+2).
  ! first_edge and first_column default to the actual argument's lower
  ! bounds. Given triangles, the description of the triangle records, every
  ! triangle number in the table is checked to lie within it, which catches
  ! a triangle array described with the wrong lower bound.
  function kestrom_describe_edges(edges, first_edge, first_column, triangles) result(d)
    integer(c_int32_t), pointer, intent(in) :: edges(:, :)
    integer, intent(in), optional :: first_edge, first_column
    type(bounded_array_1), intent(in), optional :: triangles
    type(bounded_array_2) :: d
    character(*), parameter :: me = 'kestrom_describe_edges'
    integer(c_int64_t) :: lo(2), columns, last_column, n, t, lowest, count
    integer :: i, c0, k, widest

    lo = lbound(edges, kind=c_int64_t)
    if (present(first_edge)) lo(1) = first_edge
    if (present(first_column)) lo(2) = first_column
    columns = size(edges, 2, c_int64_t)
    last_column = lo(2) + columns - 1
    if (lo(2) > 0 .or. last_column < 0) call refuse(me, 'edges has columns ' // &
         range_text(lo(2), columns) // ' and no column 0 for tri_count; columns are ' // &
         'numbered from 0, and a section such as edges(:, 0:) starts at 1: give first_column=0')
    d = measured_2(edges, lo)
    if (size(edges, 1) == 0) return

    ! Column c of the description is column c0 + c of the dummy.
    c0 = lbound(edges, 2) - int(lo(2))
    widest = lbound(edges, 1)
    do i = lbound(edges, 1), ubound(edges, 1)
       if (edges(i, c0) > edges(widest, c0)) widest = i
    end do
    n = edges(widest, c0)
    if (2 * n + 2 > last_column) call refuse(me, 'edges has columns ' // &
         range_text(lo(2), columns) // ', but edge ' // text(row_number(widest)) // &
         ' has ' // text(n) // ' triangles and uses columns 0..' // text(2 * n + 2) // &
         ': an edge of n triangles uses columns 0 to 2n+2')

    if (.not. present(triangles)) return
    lowest = triangles%dim(1)%lower_bound
    count = triangles%dim(1)%extent
    do i = lbound(edges, 1), ubound(edges, 1)
       do k = 1, edges(i, c0)
          t = edges(i, c0 + 2 * k + 1)
          if (t < lowest .or. t >= lowest + count) call refuse(me, 'edge ' // &
               text(row_number(i)) // ' names triangle ' // text(t) // &
               ', which is outside triangles ' // range_text(lowest, count) // &
               '; is the lower bound given for the triangle records right?')
       end do
    end do

  contains

    function row_number(i) result(e)
      integer, intent(in) :: i
      integer(c_int64_t) :: e
      e = lo(1) + i - lbound(edges, 1)
    end function row_number

  end function kestrom_describe_edges

  ! A basis list, list_1 or list_2 of a region: rows from 1 (the counts),
  ! columns 0 to 10. first_row and first_column default to the actual
  ! argument's lower bounds.
  function kestrom_describe_list(list, first_row, first_column) result(d)
    integer(c_int32_t), pointer, intent(in) :: list(:, :)
    integer, intent(in), optional :: first_row, first_column
    type(bounded_array_2) :: d
    character(*), parameter :: me = 'kestrom_describe_list'
    integer(c_int64_t) :: lo(2), columns

    lo = lbound(list, kind=c_int64_t)
    if (present(first_row)) lo(1) = first_row
    if (present(first_column)) lo(2) = first_column
    columns = size(list, 2, c_int64_t)
    if (lo(2) > BASIS_EDGE .or. lo(2) + columns - 1 < BASIS_REGION_SEQ) call refuse(me, &
         'list has columns ' // range_text(lo(2), columns) // ', not 0..10; a section ' // &
         'such as lists(:, :, r) starts at 1: give first_column=0')
    if (size(list, 1) > 0 .and. lo(1) > 1) call refuse(me, 'list has rows ' // &
         range_text(lo(1), size(list, 1, c_int64_t)) // ', but rows are the counts, from 1')
    d = measured_2(list, lo)
  end function kestrom_describe_list

  ! The record of a rank-2 array, from the addresses of its elements. The
  ! array is indexed through its own lower bounds, not from 1: a compiler
  ! may give a pointer argument other bounds. Passing it on to an
  ! assumed-shape dummy instead could make the compiler copy a strided
  ! section into a temporary.
  function measured_2(a, lo) result(d)
    integer(c_int32_t), pointer, intent(in) :: a(:, :)
    integer(c_int64_t), intent(in) :: lo(2)
    type(bounded_array_2) :: d
    integer :: i, j
    integer(c_int64_t) :: element
    element = c_sizeof(0_c_int32_t)
    d%dim(1) = bounded_array_dim(lo(1), size(a, 1, c_int64_t), element)
    d%dim(2) = bounded_array_dim(lo(2), size(a, 2, c_int64_t), element * size(a, 1))
    if (size(a) == 0) return
    i = lbound(a, 1)
    j = lbound(a, 2)
    d%base = c_loc(a(i, j))
    if (size(a, 1) > 1) d%dim(1)%stride = address(c_loc(a(i + 1, j))) - address(d%base)
    if (size(a, 2) > 1) d%dim(2)%stride = address(c_loc(a(i, j + 1))) - address(d%base)
  end function measured_2

  ! Records are described from the first and the last record, passed as
  ! scalars: the stride is the distance between the two over extent - 1
  ! steps, so a section of an array of one's own records is described as it
  ! lies in memory. A component taken across an array (tris%phys) is not
  ! passed instead, because a compiler may hand the callee a copy of it, or
  ! a wrong base. lower is the number of the first record, extent the number
  ! of records; for one record, last is the first.

  ! Triangle records: the mesh_triangle component of one's own records, or
  ! the elements of an array of mesh_triangle.
  !   kestrom_describe_triangles(tris(lo)%phys, tris(hi)%phys, lo, size(tris))
  function kestrom_describe_triangles(first, last, lower, extent) result(d)
    type(mesh_triangle), intent(in), target :: first, last
    integer, intent(in) :: lower, extent
    type(bounded_array_1) :: d
    d = stepped('kestrom_describe_triangles', c_loc(first), c_loc(last), c_sizeof(first), &
                lower, extent)
  end function kestrom_describe_triangles

  ! Region records: the region_basis component of one's own region records,
  ! or the elements of an array of region_basis.
  !   kestrom_describe_regions(regs(lo)%basis, regs(hi)%basis, lo, size(regs))
  function kestrom_describe_regions(first, last, lower, extent) result(d)
    type(region_basis), intent(in), target :: first, last
    integer, intent(in) :: lower, extent
    type(bounded_array_1) :: d
    d = stepped('kestrom_describe_regions', c_loc(first), c_loc(last), c_sizeof(first), &
                lower, extent)
  end function kestrom_describe_regions

  ! The six fields as plain components of one's own records, given by the
  ! first record's six and the last record's surface_tag; see the generic.
  function fields_of_records(surface_tag, region_a, region_b, face_kind, active_a, active_b, &
                             last_surface_tag, lower, extent) result(d)
    integer(c_int32_t), intent(in), target :: surface_tag, region_a, region_b, face_kind, &
                                              active_a, active_b, last_surface_tag
    integer, intent(in) :: lower, extent
    type(bounded_array_1) :: d
    character(*), parameter :: me = 'kestrom_describe_triangle_fields'
    integer(c_intptr_t) :: first

    d = stepped(me, c_loc(surface_tag), c_loc(last_surface_tag), c_sizeof(mesh_triangle()), &
                lower, extent)
    first = address(c_loc(surface_tag))
    call at(c_loc(region_a), 1, 'region_a')
    call at(c_loc(region_b), 2, 'region_b')
    call at(c_loc(face_kind), 3, 'face_kind')
    call at(c_loc(active_a), 4, 'active_a')
    call at(c_loc(active_b), 5, 'active_b')

  contains

    ! Field k of mesh_triangle must lie k fields after surface_tag.
    subroutine at(field, k, name)
      type(c_ptr), intent(in) :: field
      integer, intent(in) :: k
      character(*), intent(in) :: name
      integer(c_int64_t) :: offset, want
      offset = address(field) - first
      want = k * c_sizeof(surface_tag)
      if (offset /= want) call refuse(me, name // ' lies ' // text(offset) // &
           ' bytes after surface_tag, not ' // text(want) // ': the six fields must be ' // &
           'consecutive integer(c_int32_t) components in the order surface_tag, region_a, ' // &
           'region_b, face_kind, active_a, active_b (or hold a type(mesh_triangle) ' // &
           'component and use kestrom_describe_triangles)')
    end subroutine at

  end function fields_of_records

  ! The record of extent records from first to last at equal steps, each
  ! step at least record_bytes, the size of what the routines read in a
  ! record; closer records would overlap.
  function stepped(helper, first, last, record_bytes, lower, extent) result(d)
    character(*), intent(in) :: helper
    type(c_ptr), intent(in) :: first, last
    integer(c_int64_t), intent(in) :: record_bytes
    integer, intent(in) :: lower, extent
    type(bounded_array_1) :: d
    integer(c_int64_t) :: span, stride
    span = address(last) - address(first)
    stride = record_bytes
    if (extent == 1 .and. span /= 0) call refuse(helper, 'extent is 1, but last is ' // &
         text(span) // ' bytes from first; for one record, pass it as both')
    if (extent > 1) then
       stride = span / (extent - 1)
       if (stride * (extent - 1) /= span) call refuse(helper, 'last is ' // text(span) // &
            ' bytes from first, which is no whole number of steps between ' // &
            text(int(extent, c_int64_t)) // ' records; pass the first and the last ' // &
            'record of the same array, and its size as extent')
       if (abs(stride) < record_bytes) call refuse(helper, 'last is ' // text(span) // &
            ' bytes from first, so ' // text(int(extent, c_int64_t)) // ' records of ' // &
            text(record_bytes) // ' bytes would overlap; pass the first and the last record ' // &
            'of the same array, and its size as extent')
    end if
    d%base = first
    d%dim(1) = bounded_array_dim(lower, extent, stride)
  end function stepped

  ! ---- the flushing calls ----------------------------------------------

  ! The counting routine for edge edge_index of tri_count triangles
  ! (kestrom_2_0 for 2, kestrom_3_0 for more, nothing for fewer), with unit
  ! 6 flushed before a call that can write a warning.
  subroutine kestrom_count_edge(edge_index, tri_count, mesh, set)
    integer(c_int32_t), intent(in) :: edge_index, tri_count
    type(surface_mesh), intent(in) :: mesh
    type(region_set), intent(inout) :: set
    if (tri_count == 2) then
       flush (output_unit)
       call kestrom_2_0(edge_index, mesh, set)
    else if (tri_count > 2) then
       call kestrom_3_0(edge_index, mesh, set)
    end if
  end subroutine kestrom_count_edge

  ! The filling routine for the same edge, in the same way.
  subroutine kestrom_fill_edge(edge_index, tri_count, mesh, set, source_id, region_seen, &
                               region_seq)
    integer(c_int32_t), intent(in) :: edge_index, tri_count, source_id
    type(surface_mesh), intent(in) :: mesh
    type(region_set), intent(inout) :: set
    integer(c_int32_t), intent(inout) :: region_seen(0:*), region_seq(0:*)
    if (tri_count == 2) then
       flush (output_unit)
       call kestrom_2(edge_index, mesh, set, source_id, region_seen, region_seq)
    else if (tri_count > 2) then
       call kestrom_3(edge_index, mesh, set, source_id, region_seen, region_seq)
    end if
  end subroutine kestrom_fill_edge

  ! A whole counting pass: edges first_edge, first_edge + 1, ... with the
  ! tri_count of each in turn (the edge table's column 0, edges(:, 0)), and
  ! unit 6 flushed once before it, since nothing else writes during the pass.
  subroutine kestrom_count_pass(tri_count, first_edge, mesh, set)
    integer(c_int32_t), intent(in) :: tri_count(:)
    integer, intent(in) :: first_edge
    type(surface_mesh), intent(in) :: mesh
    type(region_set), intent(inout) :: set
    integer(c_int32_t) :: e
    integer :: i
    flush (output_unit)
    do i = 1, size(tri_count)
       e = int(first_edge + i - 1, c_int32_t)
       if (tri_count(i) == 2) then
          call kestrom_2_0(e, mesh, set)
       else if (tri_count(i) > 2) then
          call kestrom_3_0(e, mesh, set)
       end if
    end do
  end subroutine kestrom_count_pass

  ! A whole filling pass over the same edges, in the same way.
  subroutine kestrom_fill_pass(tri_count, first_edge, mesh, set, source_id, region_seen, &
                               region_seq)
    integer(c_int32_t), intent(in) :: tri_count(:)
    integer, intent(in) :: first_edge
    type(surface_mesh), intent(in) :: mesh
    type(region_set), intent(inout) :: set
    integer(c_int32_t), intent(in) :: source_id
    integer(c_int32_t), intent(inout) :: region_seen(0:*), region_seq(0:*)
    integer(c_int32_t) :: e
    integer :: i
    flush (output_unit)
    do i = 1, size(tri_count)
       e = int(first_edge + i - 1, c_int32_t)
       if (tri_count(i) == 2) then
          call kestrom_2(e, mesh, set, source_id, region_seen, region_seq)
       else if (tri_count(i) > 2) then
          call kestrom_3(e, mesh, set, source_id, region_seen, region_seq)
       end if
    end do
  end subroutine kestrom_fill_pass

  ! ---- the older forms -------------------------------------------------

  ! A rank-2 integer array such as the edge table or a basis list; strides
  ! are measured, so sections and row- or column-major storage all work.
  function describe_int32_2(a, lower_1, lower_2) result(d)
    integer(c_int32_t), intent(in), target :: a(:, :)
    integer, intent(in) :: lower_1, lower_2
    type(bounded_array_2) :: d
    integer(c_int64_t) :: element
    if (lower_2 > 0) call refuse('kestrom_describe', 'lower_2 is ' // &
         text(int(lower_2, c_int64_t)) // ', but the edge table and the basis lists number ' // &
         'their columns from 0')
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
  ! the component of the first record and the record size:
  !   kestrom_describe_triangles_in(tris(lo)%phys, storage_size(tris) / 8, lo, size(tris))
  ! Right only for a whole, contiguous array of records; for any other,
  ! kestrom_describe_triangles(tris%phys, lo) measures the stride.
  function kestrom_describe_triangles_in(first, record_bytes, lower, extent) result(d)
    type(mesh_triangle), intent(in), target :: first
    integer, intent(in) :: record_bytes
    integer, intent(in) :: lower, extent
    type(bounded_array_1) :: d
    d = records_from('kestrom_describe_triangles_in', c_loc(first), record_bytes, lower, extent)
  end function kestrom_describe_triangles_in

  ! The older form of kestrom_describe_triangle_fields; see the generic.
  function fields_from_first(surface_tag, record_bytes, lower, extent) result(d)
    integer(c_int32_t), intent(in), target :: surface_tag
    integer, intent(in) :: record_bytes
    integer, intent(in) :: lower, extent
    type(bounded_array_1) :: d
    d = records_from('kestrom_describe_triangle_fields', c_loc(surface_tag), record_bytes, &
                     lower, extent)
  end function fields_from_first

  function records_from(helper, first, record_bytes, lower, extent) result(d)
    character(*), intent(in) :: helper
    type(c_ptr), intent(in) :: first
    integer, intent(in) :: record_bytes, lower, extent
    type(bounded_array_1) :: d
    if (extent > 1 .and. abs(record_bytes) < c_sizeof(mesh_triangle())) call refuse(helper, &
         'record_bytes is ' // text(int(record_bytes, c_int64_t)) // ', but records closer ' // &
         'than ' // text(c_sizeof(mesh_triangle())) // ' bytes would overlap their six fields')
    d%base = first
    d%dim(1) = bounded_array_dim(lower, extent, record_bytes)
  end function records_from

  ! The region records of a region set.
  function describe_regions(r, lower) result(d)
    type(region_basis), intent(in), target :: r(:)
    integer, intent(in) :: lower
    type(bounded_array_1) :: d
    d%dim(1) = bounded_array_dim(lower, size(r, 1, c_int64_t), c_sizeof(region_basis()))
    if (size(r) == 0) return
    d%base = c_loc(r(1))
    if (size(r) > 1) d%dim(1)%stride = address(c_loc(r(2))) - address(d%base)
  end function describe_regions

end module kestrom
