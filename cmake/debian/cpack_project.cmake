# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): the Depends of
# the module's package, from dpkg-shlibdeps run on the build's module (see
# KelvaneDebianPackage.cmake for why CPack does not run it for that package).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
include(${CPACK_KELVANE_MODULE_SETTINGS})
if(NOT EXISTS "${KELVANE_MODULE_FILE}")
  message(FATAL_ERROR "the module is not built: ${KELVANE_MODULE_FILE}")
endif()
find_program(KELVANE_SHLIBDEPS dpkg-shlibdeps)
if(NOT KELVANE_SHLIBDEPS)
  message(STATUS "kelvane-module: no dpkg-shlibdeps, so no Depends")
  return()
endif()
# dpkg-shlibdeps runs in a folder holding debian/control, as in a source
# package; an empty one will do.
if(CPACK_PACKAGE_DIRECTORY)
  set(work "${CPACK_PACKAGE_DIRECTORY}/_kelvane_shlibdeps")
else()
  get_filename_component(work "${KELVANE_MODULE_FILE}" DIRECTORY)
  set(work "${work}/_kelvane_shlibdeps")
endif()
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/debian/control" "")
execute_process(COMMAND ${KELVANE_SHLIBDEPS} -O "${KELVANE_MODULE_FILE}"
  WORKING_DIRECTORY "${work}"
  OUTPUT_VARIABLE depends ERROR_VARIABLE errors RESULT_VARIABLE result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${work}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps ${KELVANE_MODULE_FILE} failed: ${errors}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" CPACK_DEBIAN_MODULE_PACKAGE_DEPENDS "${depends}")
