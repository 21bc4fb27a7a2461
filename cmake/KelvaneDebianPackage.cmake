# `cpack -G DEB` in the build folder makes a Debian package of each component
# that the build installs (KelvaneInstall.cmake), under /usr, named
# PACKAGE_VERSION_ARCH.deb:
#
#   kelvane-module        the module, lib/kelvane/Kelvane_R.svp, which every
#                         host below loads
#   kelvane               the program, its man page and completions, and the
#                         web page when it was built
#   gstreamer1.0-kelvane  the GStreamer element, when built
#   vlc-plugin-kelvane    the VLC plug-in, when built
#   libkelvane-dev        the toolkits: headers, static libraries, the CMake
#                         package and the pkg-config file
#
# so that a player's plug-in pulls in the module and its player's libraries
# only. Each has its Depends computed from its binaries by dpkg-shlibdeps,
# and its own copyright and changelog, which hold the licence.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Kelvane authors")
set(CPACK_PACKAGE_CONTACT "the Kelvane authors <authors@kelvane.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE kelvane)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_STRIP_FILES ON)
# Folders as Debian's tools make them: 0755, whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Each description's first line is the package's synopsis.
set(CPACK_DEBIAN_MODULE_PACKAGE_NAME kelvane-module)
set(CPACK_DEBIAN_MODULE_DESCRIPTION "Kelvane music visualisation module
Kelvane draws music as a frequency display measured by a bank of
resonators. This package holds the visualisation module Kelvane_R.svp,
which the kelvane program, the GStreamer element and the VLC plug-in load.")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME kelvane)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "music visualisation player and renderer
Kelvane draws music as a frequency display measured by a bank of
resonators. The kelvane program plays music with the visualisation live,
listens to a microphone or to what the computer plays, renders it to video
or PNG pictures and shows a built-in demo.")
# Videos are made by the ffmpeg program, run when asked for.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_COMPONENT_PROGRAM_DEPENDS module)

set(CPACK_DEBIAN_GSTREAMER_PACKAGE_NAME gstreamer1.0-kelvane)
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_GSTREAMER_DESCRIPTION "Kelvane music visualisation for GStreamer
Kelvane draws music as a frequency display measured by a bank of
resonators. This package holds the GStreamer element kelvanevis, a
visualisation that playbin and the players built on GStreamer offer.")
set(CPACK_COMPONENT_GSTREAMER_DEPENDS module)

set(CPACK_DEBIAN_VLC_PACKAGE_NAME vlc-plugin-kelvane)
set(CPACK_DEBIAN_VLC_PACKAGE_SECTION video)
set(CPACK_DEBIAN_VLC_DESCRIPTION "Kelvane music visualisation for VLC
Kelvane draws music as a frequency display measured by a bank of
resonators. This package holds the VLC visualisation plug-in, offered in
VLC's Audio, Visualizations menu.")
set(CPACK_COMPONENT_VLC_DEPENDS module)
# A VLC plug-in needs the plug-in interface it was built for, which Debian's
# libvlccore provides by name. Installed in VLC's plug-in folder, it sets off
# the trigger of Debian's libvlc-bin, which refreshes VLC's plug-in cache, as
# for every plug-in of VLC's own packages.
if(KELVANE_VLC_PLUGIN_ABI)
  set(CPACK_DEBIAN_VLC_PACKAGE_DEPENDS ${KELVANE_VLC_PLUGIN_ABI})
endif()

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkelvane-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "Kelvane 2D raster and 3D mesh toolkits (development files)
Kelvane draws music as a frequency display measured by a bank of
resonators. This package holds the toolkits it is drawn with, as static
libraries with their headers, a CMake package (find_package(Kelvane)) and a
pkg-config file, and the header of the player-module interface.")

# Every component is a package but docs, which only `cmake --install` puts
# down; each package carries Debian's copyright and changelog in its own
# folder of share/doc.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
kelvane_gzip(${PROJECT_BINARY_DIR}/debian/changelog)
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
list(REMOVE_ITEM CPACK_COMPONENTS_ALL docs)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  if(NOT CPACK_DEBIAN_${upper}_PACKAGE_NAME)
    message(FATAL_ERROR "install() component ${component} has no Debian package")
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# CPack calls ldconfig from the scripts of a package with a shared object
# anywhere under /usr/lib/<folder>/, which the module's folder is, though it
# is no folder of the library loader's; lintian rightly warns of that. So the
# module's package leaves dependencies to cpack_project.cmake, which runs
# dpkg-shlibdeps on the module itself.
set(CPACK_DEBIAN_MODULE_PACKAGE_SHLIBDEPS OFF)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/cpack_module.cmake
  CONTENT "set(KELVANE_MODULE_FILE \"$<TARGET_FILE:kelvane_module>\")\n")
set(CPACK_KELVANE_MODULE_SETTINGS ${PROJECT_BINARY_DIR}/cpack_module.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian/cpack_project.cmake)
include(CPack)
