! kestrom_prepare.f90 - the bodies of kestrom_prepare and
! kestrom_prep_solver_arrays, the module kestrom's calls into libkestrom_prep. Compile it after kestrom.f90 and link with
! -lkestrom_prep -lkestrom; a caller that does not prepare models leaves it
! out and needs neither libkestrom_prep nor Gmsh.
submodule (kestrom) kestrom_prepare_model
  use, intrinsic :: iso_c_binding, only: c_char, c_null_char, c_f_pointer, c_associated, &
                                         c_size_t
  implicit none

  ! kestrom_prep_options, kestrom_prep_region and kestrom_prepared_model of
  ! kestrom_prep.h, field for field.
  type, bind(C) :: prep_options
     type(c_ptr) :: metal_names = c_null_ptr
     integer(c_int64_t) :: metal_name_count = 0
     type(c_ptr) :: inactive_regions = c_null_ptr
     integer(c_int64_t) :: inactive_region_count = 0
     real(c_double) :: mesh_size = 0
     integer(c_int32_t) :: order = 0
     real(c_double) :: timeout_seconds = 0
     integer(c_int64_t) :: max_triangles = 0
     integer(c_int32_t) :: trust_geo = 0
     integer(c_int32_t) :: threads = 0
     real(c_double) :: merge_tolerance = 0
  end type prep_options

  type, bind(C) :: prep_region
     integer(c_int32_t) :: region, metal_filled
     type(c_ptr) :: name
  end type prep_region

  type, bind(C) :: prepared_model
     integer(c_int32_t) :: status = 0
     type(c_ptr) :: message = c_null_ptr
     integer(c_int64_t) :: triangle_count = 0
     type(c_ptr) :: triangles = c_null_ptr, triangle_nodes = c_null_ptr
     integer(c_int64_t) :: edge_count = 0
     integer(c_int32_t) :: edge_columns = 0
     type(c_ptr) :: edges = c_null_ptr
     integer(c_int64_t) :: node_count = 0
     type(c_ptr) :: node_tags = c_null_ptr, node_coordinates = c_null_ptr
     integer(c_int64_t) :: region_count = 0
     type(c_ptr) :: regions = c_null_ptr
     integer(c_int32_t) :: last_region = 0
     type(surface_mesh) :: mesh
     integer(c_int64_t) :: note_count = 0
     type(c_ptr) :: notes = c_null_ptr
     integer(c_int64_t) :: unknown_name_count = 0
     type(c_ptr) :: unknown_names = c_null_ptr
     type(c_ptr) :: gmsh_output = c_null_ptr
     type(c_ptr) :: owner = c_null_ptr
     type(c_ptr) :: edge_order = c_null_ptr
  end type prepared_model

  ! kestrom_prep_incidence and kestrom_solver_arrays of kestrom_prep.h.
  type, bind(C) :: prep_incidence
     integer(c_int32_t) :: region
     integer(c_int64_t) :: row_count, entry_count
     type(c_ptr) :: offsets, rows, halves, numbers
  end type prep_incidence

  type, bind(C) :: solver_arrays
     integer(c_int32_t) :: status = 0
     type(c_ptr) :: message = c_null_ptr
     integer(c_int64_t) :: unknown_count = 0
     type(c_ptr) :: unknowns = c_null_ptr
     integer(c_int64_t) :: region_count = 0
     type(c_ptr) :: incidence = c_null_ptr
     type(c_ptr) :: owner = c_null_ptr
  end type solver_arrays

  interface
     function c_prepare(path, options, model) result(status) bind(C, name="kestrom_prepare")
       import :: c_char, c_int32_t, prep_options, prepared_model
       character(kind=c_char), intent(in) :: path(*)
       type(prep_options), intent(in) :: options
       type(prepared_model), intent(inout) :: model
       integer(c_int32_t) :: status
     end function c_prepare

     subroutine c_free(model) bind(C, name="kestrom_prep_free")
       import :: prepared_model
       type(prepared_model), intent(inout) :: model
     end subroutine c_free

     function c_solver_arrays(model, set, start, arrays) result(status) &
          bind(C, name="kestrom_prep_solver_arrays")
       import :: c_int32_t, prepared_model, region_set, solver_arrays
       type(prepared_model), intent(in) :: model
       type(region_set), intent(in) :: set
       integer(c_int32_t), value :: start
       type(solver_arrays), intent(inout) :: arrays
       integer(c_int32_t) :: status
     end function c_solver_arrays

     subroutine c_free_arrays(arrays) bind(C, name="kestrom_prep_free_solver_arrays")
       import :: solver_arrays
       type(solver_arrays), intent(inout) :: arrays
     end subroutine c_free_arrays

     function c_strlen(s) result(n) bind(C, name="strlen")
       import :: c_ptr, c_size_t
       type(c_ptr), value :: s
       integer(c_size_t) :: n
     end function c_strlen
  end interface

contains

  ! The arguments are those declared in the module's interface.
  module procedure kestrom_prepare
    type(prep_options) :: options
    type(prepared_model) :: prepared
    ! Each metal name as a C string in a column of its own.
    character(kind=c_char), allocatable, target :: names(:, :)
    type(c_ptr), allocatable, target :: name_pointers(:)
    integer(c_int32_t), allocatable, target :: inactive(:)
    integer :: i, k, length

    if (present(metal_names)) then
       allocate(names(len(metal_names) + 1, max(size(metal_names), 1)), &
                name_pointers(max(size(metal_names), 1)))
       do i = 1, size(metal_names)
          length = len_trim(metal_names(i))
          do k = 1, length
             names(k, i) = metal_names(i)(k:k)
          end do
          names(length + 1, i) = c_null_char
          name_pointers(i) = c_loc(names(1, i))
       end do
       options%metal_names = c_loc(name_pointers(1))
       options%metal_name_count = size(metal_names)
    end if
    if (present(inactive_regions)) then
       allocate(inactive(max(size(inactive_regions), 1)))
       inactive(1:size(inactive_regions)) = int(inactive_regions, c_int32_t)
       options%inactive_regions = c_loc(inactive(1))
       options%inactive_region_count = size(inactive_regions)
    end if
    if (present(mesh_size)) options%mesh_size = mesh_size
    if (present(timeout_seconds)) options%timeout_seconds = timeout_seconds
    if (present(max_triangles)) options%max_triangles = max_triangles
    if (present(threads)) options%threads = int(threads, c_int32_t)
    if (present(merge_tolerance)) options%merge_tolerance = merge_tolerance
    if (present(trust_geo)) then
       if (trust_geo) options%trust_geo = 1
    end if
    if (present(order)) options%order = int(order, c_int32_t)

    status = int(c_prepare(path // c_null_char, options, prepared))
    message = c_text(prepared%message)
    model%gmsh_output = c_text(prepared%gmsh_output)
    if (status == KESTROM_PREP_OK) call copy_out(prepared, model)
    call c_free(prepared)
  end procedure kestrom_prepare

  ! The model's arrays, copied out of the library's; the edge table from
  ! its rows into the columns of edges(E, 0:C-1).
  subroutine copy_out(c, model)
    type(prepared_model), intent(in) :: c
    type(kestrom_model), intent(inout) :: model
    type(mesh_triangle), pointer :: triangles(:)
    integer(c_int32_t), pointer :: rows(:, :)
    integer(c_int64_t), pointer :: tags(:), triangle_nodes(:, :)
    real(c_double), pointer :: coordinates(:, :)
    type(prep_region), pointer :: regions(:)
    integer(c_int32_t), pointer :: edge_order(:)
    integer(c_int64_t) :: i

    call c_f_pointer(c%triangles, triangles, [c%triangle_count])
    call c_f_pointer(c%triangle_nodes, triangle_nodes, [3_c_int64_t, c%triangle_count])
    call c_f_pointer(c%edges, rows, [int(c%edge_columns, c_int64_t), c%edge_count])
    call c_f_pointer(c%node_tags, tags, [c%node_count])
    call c_f_pointer(c%node_coordinates, coordinates, [3_c_int64_t, c%node_count])
    call c_f_pointer(c%regions, regions, [c%region_count])

    model%triangles = triangles
    model%triangle_nodes = triangle_nodes
    allocate(model%edges(c%edge_count, 0:c%edge_columns - 1))
    model%edges(:, :) = transpose(rows)
    model%node_tags = tags
    model%node_coordinates = coordinates
    allocate(model%regions(c%region_count))
    do i = 1, c%region_count
       model%regions(i)%region = regions(i)%region
       model%regions(i)%metal_filled = regions(i)%metal_filled /= 0
       model%regions(i)%name = c_text(regions(i)%name)
    end do
    model%last_region = c%last_region
    model%notes = c_texts(c%notes, c%note_count)
    model%unknown_names = c_texts(c%unknown_names, c%unknown_name_count)
    if (c_associated(c%edge_order)) then
       call c_f_pointer(c%edge_order, edge_order, [c%edge_count])
       model%edge_order = edge_order
    end if
  end subroutine copy_out

  ! The arguments are those declared in the module's interface. The
  ! library reads of a prepared model only its status, counts, nodes and
  ! region numbers: a record of them is made here over the model's copies.
  module procedure kestrom_prep_solver_arrays
    type(prepared_model) :: described
    type(prep_region), allocatable, target :: regions(:)
    type(solver_arrays) :: c
    integer :: i

    if (allocated(model%triangles) .and. allocated(model%node_tags) .and. allocated(model%regions)) then
       described%triangle_count = size(model%triangles)
       described%node_count = size(model%node_tags)
       if (size(model%node_tags) > 0) then
          described%node_tags = c_loc(model%node_tags(1))
          described%node_coordinates = c_loc(model%node_coordinates(1, 1))
       end if
       allocate(regions(max(size(model%regions), 1)))
       do i = 1, size(model%regions)
          regions(i) = prep_region(model%regions(i)%region, 0, c_null_ptr)
       end do
       described%region_count = size(model%regions)
       described%regions = c_loc(regions(1))
       described%last_region = model%last_region
    else
       described%status = KESTROM_PREP_MODEL_ERROR
    end if
    status = int(c_solver_arrays(described, set, start, c))
    message = c_text(c%message)
    if (status == KESTROM_PREP_OK) call copy_arrays(c, described%triangle_count, arrays)
    call c_free_arrays(c)
  end procedure kestrom_prep_solver_arrays

  ! The solver arrays copied out of the library's; offsets from index 0.
  subroutine copy_arrays(c, triangle_count, arrays)
    type(solver_arrays), intent(in) :: c
    integer(c_int64_t), intent(in) :: triangle_count
    type(kestrom_solver_arrays), intent(inout) :: arrays
    type(prep_incidence), pointer :: regions(:)
    real(c_double), pointer :: unknowns(:, :)
    integer(c_int64_t), pointer :: offsets(:)
    integer(c_int32_t), pointer :: rows(:), numbers(:)
    integer(c_int8_t), pointer :: halves(:)
    integer(c_int64_t) :: i

    allocate(arrays%unknowns(4, c%unknown_count))
    if (c%unknown_count > 0) then
       call c_f_pointer(c%unknowns, unknowns, [4_c_int64_t, c%unknown_count])
       arrays%unknowns(:, :) = unknowns
    end if
    allocate(arrays%incidence(c%region_count))
    if (c%region_count == 0) return
    call c_f_pointer(c%incidence, regions, [c%region_count])
    do i = 1, c%region_count
       associate (r => regions(i), out => arrays%incidence(i))
         out%region = r%region
         call c_f_pointer(r%offsets, offsets, [triangle_count + 1])
         allocate(out%offsets(0:triangle_count))
         out%offsets(:) = offsets
         allocate(out%rows(r%entry_count), out%halves(r%entry_count), out%numbers(r%entry_count))
         if (r%entry_count > 0) then
            call c_f_pointer(r%rows, rows, [r%entry_count])
            call c_f_pointer(r%halves, halves, [r%entry_count])
            call c_f_pointer(r%numbers, numbers, [r%entry_count])
            out%rows(:) = rows
            out%halves(:) = halves
            out%numbers(:) = numbers
         end if
       end associate
    end do
  end subroutine copy_arrays

  ! A C string as Fortran text; '' for a null pointer.
  function c_text(p) result(s)
    type(c_ptr), intent(in) :: p
    character(:), allocatable :: s
    character(kind=c_char), pointer :: chars(:)
    integer :: n, k
    if (.not. c_associated(p)) then
       s = ''
       return
    end if
    n = int(c_strlen(p))
    call c_f_pointer(p, chars, [n])
    allocate(character(n) :: s)
    do k = 1, n
       s(k:k) = chars(k)
    end do
  end function c_text

  ! count C strings from an array of pointers.
  function c_texts(p, count) result(t)
    type(c_ptr), intent(in) :: p
    integer(c_int64_t), intent(in) :: count
    type(kestrom_text), allocatable :: t(:)
    type(c_ptr), pointer :: each(:)
    integer(c_int64_t) :: i
    allocate(t(count))
    if (count == 0) return
    call c_f_pointer(p, each, [count])
    do i = 1, count
       t(i)%text = c_text(each(i))
    end do
  end function c_texts

end submodule kestrom_prepare_model
