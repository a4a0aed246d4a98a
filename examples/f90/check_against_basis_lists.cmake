# Runs the Fortran example on a text mesh and the C++ example basis_lists on
# the same mesh, and fails unless both report the same number of basis
# functions and the same size of every region's lists.
#   -DFORTRAN=program -DBASIS_LISTS=program -DWORK_DIR=folder
#   -DMESH=folder with triangles.txt and edges.txt, or
#   -DKESTROM=the kestrom program -DMODEL=model file: the program writes the
#   text files first.
if(DEFINED KESTROM)
  set(MESH ${WORK_DIR}/text_mesh)
  file(REMOVE_RECURSE ${MESH})
  execute_process(COMMAND ${KESTROM} ${MODEL} -o ${MESH} --text -q
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the kestrom program failed on ${MODEL} (${status}):\n${errors}")
  endif()
endif()

execute_process(COMMAND ${FORTRAN} ${MESH} RESULT_VARIABLE status
                OUTPUT_VARIABLE fortran_out ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FORTRAN} failed (${status}):\n${errors}")
endif()

# The same mesh in basis_lists' own format: rows cut to the 3 + 2n cells
# that an edge of n triangles uses, and the regions 0 to the highest number.
file(STRINGS ${MESH}/triangles.txt lines)
list(POP_FRONT lines)
set(last_region 0)
set(text "triangles 1\n")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^-?[0-9]+ (-?[0-9]+) (-?[0-9]+)" sides "${line}")
  foreach(region ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    if(region GREATER last_region)
      set(last_region ${region})
    endif()
  endforeach()
  string(APPEND text "${line}\n")
endforeach()
file(STRINGS ${MESH}/edges.txt lines)
list(POP_FRONT lines)
string(APPEND text "edges 1\n")
foreach(line IN LISTS lines)
  string(REPLACE " " ";" cells "${line}")
  list(GET cells 0 n)
  math(EXPR used "3 + 2 * ${n}")
  list(SUBLIST cells 0 ${used} cells)
  list(JOIN cells " " line)
  string(APPEND text "${line}\n")
endforeach()
string(APPEND text "regions 0 ${last_region}\n")
file(WRITE ${WORK_DIR}/basis_lists_mesh.txt "${text}")

execute_process(COMMAND ${BASIS_LISTS} ${WORK_DIR}/basis_lists_mesh.txt RESULT_VARIABLE status
                OUTPUT_VARIABLE cpp_out ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${BASIS_LISTS} failed (${status}):\n${errors}")
endif()

set(figures "[0-9]+ edges, [0-9]+ triangles, [0-9]+ basis functions|region [0-9]+ list_[12]: [0-9]+ rows?")
string(REGEX MATCHALL "${figures}" fortran_figures "${fortran_out}")
string(REGEX MATCHALL "${figures}" cpp_figures "${cpp_out}")
list(JOIN fortran_figures "\n" fortran_figures)
list(JOIN cpp_figures "\n" cpp_figures)
if(NOT fortran_figures STREQUAL cpp_figures OR fortran_figures STREQUAL "")
  message(FATAL_ERROR "the Fortran example and basis_lists disagree:\n"
                      "Fortran:\n${fortran_figures}\nbasis_lists:\n${cpp_figures}")
endif()
message("${fortran_figures}")
