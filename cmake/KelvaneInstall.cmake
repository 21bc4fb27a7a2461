# What `cmake --install` puts under the prefix besides the toolkits' package
# (KelvanePackage.cmake): the program in bin/, the module in lib/kelvane/,
# where the program and the plug-ins look for it, the man page, shell
# completion, the toolkits' pkg-config file, and the documents.
#
# Each file belongs to the component that is its Debian package
# (KelvaneDebianPackage.cmake): module, program, dev, gstreamer, vlc; docs
# holds what only `cmake --install` puts down (the packages carry the licence
# in their copyright files, as Debian asks).
#
# Included before the folders that build what it installs, so that they
# find KELVANE_INSTALL_MODULE_DIR; the module is installed here alone.
include(GNUInstallDirs)

# Relative to the prefix, as the program looks for it from bin/: ../lib/kelvane.
set(KELVANE_INSTALL_MODULE_DIR lib/kelvane)
set(KELVANE_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kelvane)

# Called once every target exists.
function(kelvane_install_program)
  install(TARGETS kelvane_module LIBRARY DESTINATION ${KELVANE_INSTALL_MODULE_DIR} COMPONENT module)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${KELVANE_INSTALL_DOC_DIR} COMPONENT docs)
  # The README goes with the program's package; without the program, with
  # the licence.
  if(TARGET kelvane)
    set(readme_component program)
  else()
    set(readme_component docs)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${KELVANE_INSTALL_DOC_DIR} COMPONENT ${readme_component})

  # The toolkits for builds without CMake, written at install time, when the
  # prefix is known (`--prefix`, or /usr when cpack installs).
  install(CODE "
    set(KELVANE_PC_TEMPLATE \"${PROJECT_SOURCE_DIR}/cmake/kelvane.pc.in\")
    set(KELVANE_PC_WORK \"${PROJECT_BINARY_DIR}/install/pkgconfig\")
    set(KELVANE_PC_LIBDIR \"${KELVANE_INSTALL_LIBDIR}\")
    set(KELVANE_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(KELVANE_PC_VERSION \"${PROJECT_VERSION}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/install_pkg_config.cmake\")" COMPONENT dev)

  if(NOT TARGET kelvane)
    return()
  endif()
  install(TARGETS kelvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  # Written with the program from its table of options (program/CMakeLists.txt).
  install(FILES ${PROJECT_BINARY_DIR}/install/kelvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
  install(FILES ${PROJECT_BINARY_DIR}/install/kelvane.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kelvane COMPONENT program)
  install(FILES ${PROJECT_BINARY_DIR}/install/_kelvane DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
    COMPONENT program)
endfunction()

# file.gz beside file, made at configure time the way Debian wants it: the
# most compression and no name or time stamp inside, so builds agree.
function(kelvane_gzip file)
  find_program(KELVANE_GZIP gzip REQUIRED)
  execute_process(COMMAND ${KELVANE_GZIP} -9nf ${file} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()
