# The preparation as an installed shared library, libkestrom_prep: the same
# objects as the static kestrom_prep that the program links, with the C
# interface of kestrom_prep.h beside the C++ one. Gmsh stays private to it,
# so a caller links only this library and libkestrom; the CMake package
# gives it as the component prep (kestrom::prep), pkg-config as kestrom-prep.
add_library(kestrom_prep_shared SHARED $<TARGET_OBJECTS:kestrom_prep_objects> $<TARGET_OBJECTS:kestrom_prep_exact>
            $<TARGET_OBJECTS:kestrom_prep_rules> $<TARGET_OBJECTS:kestrom_words> $<TARGET_OBJECTS:kestrom_solver_arrays>
            c_api.cpp c_solver_arrays.cpp)
add_library(kestrom::prep ALIAS kestrom_prep_shared)
target_include_directories(kestrom_prep_shared
  PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
         $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  PRIVATE ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/solver_arrays)
find_package(Threads REQUIRED)
target_link_libraries(kestrom_prep_shared
  PUBLIC kestrom
  PRIVATE Threads::Threads ${CMAKE_DL_LIBS} kestrom_warnings ${GMP_LIBRARIES} ${MPFR_LIBRARIES})
# The shared library finds the reader beside itself.
add_dependencies(kestrom_prep_shared kestrom_reader)
# kestrom/prep.hpp is C++17.
target_compile_features(kestrom_prep_shared INTERFACE cxx_std_17)
set_target_properties(kestrom_prep_shared PROPERTIES
  OUTPUT_NAME kestrom_prep
  EXPORT_NAME prep
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_link_options(kestrom_prep_shared PRIVATE
    "LINKER:--version-script=${CMAKE_CURRENT_SOURCE_DIR}/kestrom_prep.map")
  set_property(TARGET kestrom_prep_shared APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/kestrom_prep.map)
endif()

# OPTIONAL, like the program: a build of the routines alone (--target
# kestrom) still installs.
install(TARGETS kestrom_prep_shared EXPORT kestromPrepTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} OPTIONAL
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} OPTIONAL
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} OPTIONAL
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/kestrom_prep.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/kestrom/prep.hpp include/kestrom/option_words.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrom)
install(EXPORT kestromPrepTargets NAMESPACE kestrom:: DESTINATION ${KESTROM_CMAKE_DIR})
# Beside the module's source, which is installed with or without a Fortran
# compiler here: callers compile both with their own.
install(FILES ${PROJECT_SOURCE_DIR}/fortran/kestrom_prepare.f90 DESTINATION ${KESTROM_FORTRAN_DIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/kestrom-prep.pc.in
               ${PROJECT_BINARY_DIR}/kestrom-prep.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kestrom-prep.pc DESTINATION ${KESTROM_PC_DIR})
