# Installation and the Debian package: the plug-in with its public headers, a
# CMake package (find_package(Tarrow) gives Tarrow::tarrow) and a pkg-config
# file; the tool, the sample reference set and the examples when the tool is
# built. The CMake and pkg-config files locate the tree from where they lie,
# so an installed tree may be moved.
include(CMakePackageConfigHelpers)

set(TARROW_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarrow)
set(TARROW_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tarrow)

set_target_properties(tarrow_plugin PROPERTIES EXPORT_NAME tarrow)
install(TARGETS tarrow_plugin EXPORT TarrowTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Hosts include <tarrow/Exports.h>: the public headers install as they lie in include/.
install(DIRECTORY include/tarrow DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT TarrowTargets NAMESPACE Tarrow:: DESTINATION ${TARROW_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/TarrowConfig.cmake.in ${PROJECT_BINARY_DIR}/TarrowConfig.cmake
  INSTALL_DESTINATION ${TARROW_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarrowConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarrowConfig.cmake ${PROJECT_BINARY_DIR}/TarrowConfigVersion.cmake
  DESTINATION ${TARROW_INSTALL_CMAKEDIR})

file(RELATIVE_PATH TARROW_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TARROW_PC_PREFIX "${TARROW_PC_PREFIX}")
configure_file(cmake/tarrow.pc.in ${PROJECT_BINARY_DIR}/tarrow.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarrow.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARROW_BUILD_TOOLS)
  install(TARGETS tarrow_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The installed tool looks for the plug-in in the library folder as seen
  # from its own folder.
  file(RELATIVE_PATH TARROW_TOOL_PLUGIN_DIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  target_compile_definitions(tarrow_cli PRIVATE TARROW_TOOL_PLUGIN_DIR="${TARROW_TOOL_PLUGIN_DIR}")
  install(DIRECTORY ${PROJECT_BINARY_DIR}/refdata/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tarrow/refdata
    FILES_MATCHING PATTERN "*.csv.enc")
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarrow/examples)
endif()

set(CPACK_PACKAGE_NAME tarrow)
set(CPACK_PACKAGE_VENDOR Tarrow)
set(CPACK_PACKAGE_CONTACT "Tarrow developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Casemix grouping plug-in, its command-line host and a sample reference set")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The plug-in needs the C and C++ runtimes; the tool also libcsv (its service is header-only Boost).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
if(TARROW_BUILD_TOOLS)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libcsv3")
endif()
include(CPack)

# A sanitized build is for the checks, not to be installed: its plug-in cannot
# serve a host built without the sanitizer runtime.
if(TARROW_BUILD_TESTS AND TARROW_BUILD_TOOLS AND NOT CMAKE_CROSSCOMPILING
   AND NOT TARROW_SANITIZE AND NOT TARROW_SANITIZE_THREAD)
  foreach(check tree deb subdirectory fetchcontent)
    add_test(NAME install_${check}
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check-install.sh ${check} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
    set_tests_properties(install_${check} PROPERTIES LABELS install TIMEOUT 300)
  endforeach()
endif()
