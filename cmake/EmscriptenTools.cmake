# Debian's emscripten, for the WebAssembly cross builds: the toolchain file
# that emcmake passes, and the environment its tools need. Sets
# KELVANE_EMSCRIPTEN_TOOLCHAIN and KELVANE_EMSCRIPTEN_ENVIRONMENT.
find_program(KELVANE_EM_CONFIG em-config)
set(KELVANE_EMSCRIPTEN_TOOLCHAIN "")
set(KELVANE_EMSCRIPTEN_ENVIRONMENT "")
if(KELVANE_EM_CONFIG)
  execute_process(COMMAND ${KELVANE_EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE root
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(KELVANE_EMSCRIPTEN_TOOLCHAIN ${root}/cmake/Modules/Platform/Emscripten.cmake)
  # Its JavaScript passes need acorn, which Debian installs where its own
  # node looks (/usr/share/nodejs) and another node does not.
  list(APPEND KELVANE_EMSCRIPTEN_ENVIRONMENT NODE_PATH=/usr/share/nodejs)
  # It builds its C library into a cache beside itself; where that is not
  # writable (not root), into the build.
  execute_process(COMMAND ${KELVANE_EM_CONFIG} CACHE OUTPUT_VARIABLE cache
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND test -w "${cache}" RESULT_VARIABLE locked)
  if(locked)
    list(APPEND KELVANE_EMSCRIPTEN_ENVIRONMENT EM_CACHE=${PROJECT_BINARY_DIR}/emscripten-cache)
  endif()
endif()
