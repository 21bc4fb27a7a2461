# `cpack -G DEB` in the build folder makes kelvane_VERSION_ARCH.deb of what
# `cmake --install` installs, under /usr, with its dependencies computed from
# the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Kelvane authors")
set(CPACK_PACKAGE_CONTACT "the Kelvane authors <authors@kelvane.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music visualisation module, toolkits and player")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kelvane draws music as a frequency display measured by a bank of resonators.
This package holds the visualisation module Kelvane_R.svp; the kelvane
program, which plays music with the visualisation live, renders it to video
or PNG pictures and shows a built-in demo; the GStreamer element kelvanevis
and the VLC visualisation plug-in when they were built; and the 2D raster
and 3D mesh toolkits for development.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Videos are made by the ffmpeg program, run when asked for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
# A VLC plug-in needs the plug-in interface it was built for, which Debian's
# libvlccore provides by name. Installed in VLC's plug-in folder, it sets off
# the trigger of Debian's libvlc-bin, which refreshes VLC's plug-in cache, as
# for every plug-in of VLC's own packages.
if(KELVANE_VLC_PLUGIN_ABI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS ${KELVANE_VLC_PLUGIN_ABI})
endif()
set(CPACK_STRIP_FILES ON)
# Folders as Debian's tools make them: 0755, whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
