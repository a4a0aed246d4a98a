# KESTROM_BUILD_PYTHON: on by default when Python 3 with numpy and pybind11
# is found. Debian's interpreter is preferred, since it is the one with the
# distribution's numpy and pybind11.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python 3 interpreter to build for")
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module NumPy QUIET)
set(kestrom_python_found OFF)
if(Python3_FOUND AND Python3_NumPy_FOUND)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pybind11; print(pybind11.get_cmake_dir())"
                  OUTPUT_VARIABLE kestrom_pybind11_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE kestrom_pybind11_status ERROR_QUIET)
  if(kestrom_pybind11_status EQUAL 0)
    find_package(pybind11 CONFIG QUIET HINTS ${kestrom_pybind11_dir})
  endif()
  if(pybind11_FOUND)
    set(kestrom_python_found ON)
  endif()
endif()
option(KESTROM_BUILD_PYTHON "Build the Python module (needs Python 3 with numpy and pybind11)"
       ${kestrom_python_found})
# An extension built with AddressSanitizer does not load into an interpreter
# built without it, so the sanitizer build leaves the module out.
if(KESTROM_BUILD_PYTHON AND KESTROM_SANITIZE)
  set(KESTROM_BUILD_PYTHON OFF)
endif()
if(KESTROM_BUILD_PYTHON AND NOT kestrom_python_found)
  message(FATAL_ERROR "KESTROM_BUILD_PYTHON needs Python 3 with numpy and pybind11")
endif()
