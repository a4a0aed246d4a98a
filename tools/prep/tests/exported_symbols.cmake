# Reads the dynamic symbol table of libkestrom_prep and fails unless the
# defined symbols are exactly its C functions and its C++ interface: none of
# its own parts, of the C++ runtime's inline code or of Gmsh.
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
  string(REGEX REPLACE "@.*$" "" name "${name}")
  string(REGEX REPLACE "\\(.*$" "" name "${name}")
  if(NOT name STREQUAL "KESTROM_PREP_1")
    list(APPEND names "${name}")
  endif()
endforeach()
list(SORT names)
set(expected
  "kestrom::prep::prepare" "kestrom::prep::prepare_model" "kestrom::prep::prepared_mesh::describe"
  "kestrom::prep::read_model" "kestrom_prep_free" "kestrom_prepare"
  "typeinfo for kestrom::prep::model_error" "typeinfo name for kestrom::prep::model_error"
  "vtable for kestrom::prep::model_error")
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported symbols are '${names}', expected '${expected}'")
endif()
message(STATUS "exports: ${names}")
