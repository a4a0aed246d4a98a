! Each mistake a describe helper refuses, made once: the program takes the
! name of a mistake, makes it, and must be stopped by the helper with a
! message naming the argument (the test matches the message). Reaching the
! end means the mistake went through.
program describe_refusals
  use, intrinsic :: iso_c_binding
  use kestrom
  implicit none

  ! The six fields in the wrong order: region_b before region_a.
  type :: swapped_triangle
     integer(c_int32_t) :: tag, reg_b, reg_a, kind, act_a, act_b
  end type swapped_triangle

  ! The six fields with a component of the solver's own among them.
  type :: split_triangle
     integer(c_int32_t) :: tag, reg_a, reg_b, kind
     real(c_double) :: area
     integer(c_int32_t) :: act_a, act_b
  end type split_triangle

  type(mesh_triangle), target :: whole(0:4)
  type(swapped_triangle), target :: swapped(0:4)
  type(split_triangle), target :: split(0:4)
  integer(c_int32_t), target :: edges(11:16, 0:8), store(12, 0:8), lists(3, 0:10, 2)
  integer(c_int32_t), allocatable, target :: list(:, :)
  type(region_basis), target :: regions(2)
  type(bounded_array_1) :: triangles
  type(bounded_array_2) :: described
  character(len=32) :: mistake

  call get_command_argument(1, mistake)
  whole = mesh_triangle(10, 2, 1, FACE_INTERFACE, 1, 1)
  swapped = swapped_triangle(10, 1, 2, FACE_INTERFACE, 1, 1)
  split = split_triangle(10, 2, 1, FACE_INTERFACE, 0.5d0, 1, 1)
  edges = 0
  edges(:, 0:6) = reshape([2, 2, 2, 2, 2, 2,  1, 1, 1, 2, 2, 3,  2, 3, 4, 3, 4, 4, &
       0, 0, 1, 0, 1, 2,  3, 2, 2, 1, 1, 1,  1, 2, 2, 3, 3, 3,  4, 4, 3, 4, 3, 2], [6, 7])
  store = 0
  store(1:11:2, :) = edges
  lists = 0

  select case (trim(mistake))
  case ('edge_columns')
     ! A junction of four triangles in a table of columns 0..8.
     edges(13, 0) = 4
     described = kestrom_describe_edges(edges)
  case ('edge_section')
     ! A section starts at 1: without first_column its columns are 1..9.
     described = kestrom_describe_edges(store(1:11:2, :), first_edge=11)
  case ('edge_lower_bound_old_form')
     described = kestrom_describe(edges, 11, 1)
  case ('triangle_lower_bound')
     ! The triangles are numbered from 0 but described from 1.
     triangles = kestrom_describe_triangles(whole(0), whole(4), 1, size(whole))
     described = kestrom_describe_edges(edges, triangles=triangles)
  case ('list_section')
     described = kestrom_describe_list(lists(:, :, 2))
  case ('list_rows')
     allocate(list(2:4, 0:10))
     described = kestrom_describe_list(list)
  case ('field_order')
     triangles = kestrom_describe_triangle_fields(swapped(0)%tag, swapped(0)%reg_a, &
          swapped(0)%reg_b, swapped(0)%kind, swapped(0)%act_a, swapped(0)%act_b, &
          swapped(4)%tag, 0, 5)
  case ('field_gap')
     triangles = kestrom_describe_triangle_fields(split(0)%tag, split(0)%reg_a, &
          split(0)%reg_b, split(0)%kind, split(0)%act_a, split(0)%act_b, split(4)%tag, 0, 5)
  case ('record_bytes')
     ! storage_size of one field instead of the record.
     triangles = kestrom_describe_triangle_fields(split(0)%tag, storage_size(split(0)%tag) / 8, &
          0, 5)
  case ('last_is_first')
     ! The first record twice for five: no stride at all.
     triangles = kestrom_describe_triangles(whole(0), whole(0), 0, 5)
  case ('last_not_last')
     ! The last of five records, but six given as the extent.
     triangles = kestrom_describe_triangles(whole(0), whole(4), 0, 6)
  case ('one_record')
     triangles = kestrom_describe_regions(regions(1), regions(2), 1, 1)
  case default
     print '("unknown mistake ", a)', trim(mistake)
     error stop 2
  end select
  print '("not refused: ", a)', trim(mistake)
end program describe_refusals
