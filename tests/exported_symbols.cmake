# Reads the dynamic symbol table of a shared library and fails unless its
# defined symbols are exactly EXPECTED (a list), demangled and without their
# version or C++ parameters (a symbol of two versions is listed twice).
# VERSION_NODE names the version nodes, each of which appears as an
# absolute symbol of its own.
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
  list(FIND VERSION_NODE "${name}" node)
  if(node EQUAL -1)
    list(APPEND names "${name}")
  endif()
endforeach()
list(SORT names)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported symbols are '${names}', expected '${expected}'")
endif()
message(STATUS "exports: ${names}")
