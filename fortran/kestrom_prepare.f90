! kestrom_prepare.f90 - the body of kestrom_prepare, the module kestrom's
! call into libkestrom_prep. Compile it after kestrom.f90 and link with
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
    if (present(trust_geo)) then
       if (trust_geo) options%trust_geo = 1
    end if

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
  end subroutine copy_out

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
