# Reads the dynamic symbol table of the shared library and fails unless the
# defined symbols are exactly the four routines.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
  string(REGEX REPLACE "@.*$" "" name "${name}")
  # The version node itself appears as an absolute symbol.
  if(NOT name STREQUAL "KESTROM_1")
    list(APPEND names "${name}")
  endif()
endforeach()
list(SORT names)
set(expected KESTROM_2 KESTROM_2_0 KESTROM_3 KESTROM_3_0)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported symbols are '${names}', expected '${expected}'")
endif()
message(STATUS "exports: ${names}")
