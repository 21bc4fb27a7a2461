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
when it was built; and the 2D raster and 3D mesh toolkits for development.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Videos are made by the ffmpeg program, run when asked for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_STRIP_FILES ON)
# Folders as Debian's tools make them: 0755, whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
