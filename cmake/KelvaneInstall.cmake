# What `cmake --install` puts under the prefix besides the toolkits' package
# (KelvanePackage.cmake): the program in bin/, the module in lib/kelvane/,
# where the program and the GStreamer element look for it, the man page,
# shell completion, the toolkits' pkg-config file, and the documents.
#
# Included before the folders that build what it installs, so that they
# find KELVANE_INSTALL_MODULE_DIR; the module is installed here alone.
include(GNUInstallDirs)

# Relative to the prefix, as the program looks for it from bin/: ../lib/kelvane.
set(KELVANE_INSTALL_MODULE_DIR lib/kelvane)
set(KELVANE_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kelvane)

# Called once every target exists.
function(kelvane_install_program)
  install(TARGETS kelvane_module LIBRARY DESTINATION ${KELVANE_INSTALL_MODULE_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${KELVANE_INSTALL_DOC_DIR})

  # Debian's copyright file and changelog, which a package must carry.
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/install/copyright COPYONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/install/changelog @ONLY)
  kelvane_gzip(${PROJECT_BINARY_DIR}/install/changelog)
  install(FILES ${PROJECT_BINARY_DIR}/install/copyright ${PROJECT_BINARY_DIR}/install/changelog.gz
    DESTINATION ${KELVANE_INSTALL_DOC_DIR})

  # The toolkits for builds without CMake. The prefix is found from the .pc
  # file's own folder, so an installed tree may move.
  file(RELATIVE_PATH KELVANE_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvane.pc.in ${PROJECT_BINARY_DIR}/install/kelvane.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/install/kelvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  if(NOT TARGET kelvane)
    return()
  endif()
  install(TARGETS kelvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Written with the program from its table of options (program/CMakeLists.txt).
  install(FILES ${PROJECT_BINARY_DIR}/install/kelvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/install/kelvane.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kelvane)
  install(FILES ${PROJECT_BINARY_DIR}/install/_kelvane DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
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
