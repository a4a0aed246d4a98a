# Installation: the shared library, its headers, the Fortran module source,
# a CMake package (find_package(kestrom) gives kestrom::kestrom) and a
# pkg-config file.
include(CMakePackageConfigHelpers)

set(KESTROM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kestrom)
set(KESTROM_FORTRAN_DIR ${CMAKE_INSTALL_DATADIR}/kestrom/fortran)

install(TARGETS kestrom EXPORT kestromTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/kestrom.h include/kestrom.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES fortran/kestrom.f90 DESTINATION ${KESTROM_FORTRAN_DIR})

install(EXPORT kestromTargets NAMESPACE kestrom:: DESTINATION ${KESTROM_CMAKE_DIR})
configure_package_config_file(cmake/kestromConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/kestromConfig.cmake
  INSTALL_DESTINATION ${KESTROM_CMAKE_DIR}
  PATH_VARS KESTROM_FORTRAN_DIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kestromConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestromConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/kestromConfigVersion.cmake
        DESTINATION ${KESTROM_CMAKE_DIR})

# The pkg-config file lies as deep below the prefix as the library folder
# goes: one level for lib, two for Debian's lib/x86_64-linux-gnu. The way up
# from it and the folders below the prefix are worked out here, from the
# full install paths, so that any libdir (relative or absolute) is right.
set(KESTROM_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH KESTROM_PC_TO_PREFIX
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" KESTROM_PC_TO_PREFIX "${KESTROM_PC_TO_PREFIX}")
file(RELATIVE_PATH KESTROM_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH KESTROM_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
file(RELATIVE_PATH KESTROM_PC_FORTRANDIR ${CMAKE_INSTALL_PREFIX}
  ${CMAKE_INSTALL_FULL_DATADIR}/kestrom/fortran)
configure_file(cmake/kestrom.pc.in ${CMAKE_CURRENT_BINARY_DIR}/kestrom.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kestrom.pc DESTINATION ${KESTROM_PC_DIR})
