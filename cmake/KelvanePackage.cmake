# The installable package: `find_package(Kelvane)` then `Kelvane::<name>`.
#
# A toolkit joins the package with one line in its own CMakeLists.txt:
#   kelvane_package_library(kelvane_mesh mesh HEADERS mesh.h)
# which installs the library, its public headers under include/kelvane/<dir>/
# (so that `#include "mesh/mesh.h"` works as in the source tree), and adds
# the target to the exported set that KelvaneConfig.cmake loads.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KELVANE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kelvane)

function(kelvane_package_library target name)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  target_include_directories(${target} PUBLIC
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kelvane>)
  install(TARGETS ${target} EXPORT KelvaneTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${ARG_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kelvane/${dir})
endfunction()

# Called once, after every toolkit has joined.
function(kelvane_install_package)
  install(EXPORT KelvaneTargets NAMESPACE Kelvane:: DESTINATION ${KELVANE_INSTALL_CMAKEDIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KelvaneConfig.cmake.in
    ${PROJECT_BINARY_DIR}/KelvaneConfig.cmake INSTALL_DESTINATION ${KELVANE_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/KelvaneConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/KelvaneConfig.cmake
    ${PROJECT_BINARY_DIR}/KelvaneConfigVersion.cmake DESTINATION ${KELVANE_INSTALL_CMAKEDIR})
  # The toolkit ships to others: its licence goes with it.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endfunction()
