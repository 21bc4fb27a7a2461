# The installable package: `find_package(Kelvane)` then `Kelvane::<name>`.
#
# A toolkit joins the package with one line in its own CMakeLists.txt:
#   kelvane_package_library(kelvane_mesh mesh)
# which installs the library, the public headers of its include/ folder under
# include/kelvane/ (so that `#include "mesh/mesh.h"` works as in the source
# tree), and adds the target to the exported set that KelvaneConfig.cmake
# loads. Headers beside the sources are the toolkit's own and stay behind.
# All of it is the Debian package libkelvane-dev (component dev).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The libraries, the CMake package and the pkg-config file go into the
# machine's multiarch folder (lib/x86_64-linux-gnu) whatever the prefix, as
# the plug-ins do: where Debian wants them, and where CMake and pkg-config
# look under any prefix.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(KELVANE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(KELVANE_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()
set(KELVANE_INSTALL_CMAKEDIR ${KELVANE_INSTALL_LIBDIR}/cmake/Kelvane)

function(kelvane_package_library target name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  target_include_directories(${target} ${scope}
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kelvane>)
  install(TARGETS ${target} EXPORT KelvaneTargets
    ARCHIVE DESTINATION ${KELVANE_INSTALL_LIBDIR} COMPONENT dev
    LIBRARY DESTINATION ${KELVANE_INSTALL_LIBDIR} COMPONENT dev)
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kelvane COMPONENT dev)
endfunction()

# Called once, after every toolkit has joined.
function(kelvane_install_package)
  install(EXPORT KelvaneTargets NAMESPACE Kelvane:: DESTINATION ${KELVANE_INSTALL_CMAKEDIR} COMPONENT dev)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KelvaneConfig.cmake.in
    ${PROJECT_BINARY_DIR}/KelvaneConfig.cmake INSTALL_DESTINATION ${KELVANE_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/KelvaneConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/KelvaneConfig.cmake
    ${PROJECT_BINARY_DIR}/KelvaneConfigVersion.cmake DESTINATION ${KELVANE_INSTALL_CMAKEDIR} COMPONENT dev)
endfunction()
