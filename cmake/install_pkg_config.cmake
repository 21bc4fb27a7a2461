# Run by `cmake --install` (KelvaneInstall.cmake): kelvane.pc for the prefix
# of this very install, which is known only now, with plain paths under it.
# Given KELVANE_PC_TEMPLATE, KELVANE_PC_WORK (a folder of the build),
# KELVANE_PC_LIBDIR, KELVANE_PC_INCLUDEDIR and KELVANE_PC_VERSION.
# A prefix given relative is taken from the folder the install runs in, as
# the files are.
get_filename_component(KELVANE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
# A file for each prefix, so that installs to several at once (the tests')
# never write one another's.
string(SHA1 key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(pc "${KELVANE_PC_WORK}/${key}/kelvane.pc")
file(READ "${KELVANE_PC_TEMPLATE}" template)
file(CONFIGURE OUTPUT "${pc}" CONTENT "${template}" @ONLY)
file(INSTALL "${pc}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${KELVANE_PC_LIBDIR}/pkgconfig")
