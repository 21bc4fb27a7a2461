# The module as WebAssembly, built with Debian's emscripten whenever it is
# installed, twice: plain into <build>/wasm, for every browser, and with
# SIMD128 into <build>/wasm-simd128, for those that have it. Each holds
# web/kelvane.wasm, which the page and the package load, and the frame suite
# programs and the render timing that node runs.
#
# Sets KELVANE_WASM_DIR and KELVANE_WASM_SIMD128_DIR when it builds, and
# KELVANE_WASM_SKIPPED to the reason when it does not.
option(KELVANE_BUILD_WASM "Build the WebAssembly module when emscripten is installed" ON)

set(KELVANE_WASM_SKIPPED "")
if(CMAKE_CROSSCOMPILING OR WIN32)
  set(KELVANE_WASM_SKIPPED "this build is itself a cross build")
  return()
elseif(NOT KELVANE_BUILD_WASM)
  set(KELVANE_WASM_SKIPPED "KELVANE_BUILD_WASM is OFF")
else()
  find_program(KELVANE_EMCMAKE emcmake)
  find_program(KELVANE_NODE node)
  if(NOT KELVANE_EMCMAKE OR NOT KELVANE_NODE)
    set(KELVANE_WASM_SKIPPED "no emcmake or node (Debian: emscripten, nodejs)")
  endif()
endif()

if(KELVANE_WASM_SKIPPED)
  message(STATUS "WebAssembly module: not built: ${KELVANE_WASM_SKIPPED}")
  return()
endif()

# emscripten's JavaScript passes need acorn, which Debian installs where its
# own node looks (/usr/share/nodejs) and another node does not.
set(kelvane_wasm_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
# emscripten builds its C library into a cache beside itself; where that is
# not writable (not root), into the build.
execute_process(COMMAND em-config CACHE OUTPUT_VARIABLE kelvane_em_cache
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT kelvane_em_cache)
  set(kelvane_em_cache /usr/share/emscripten/cache)
endif()
execute_process(COMMAND test -w ${kelvane_em_cache} RESULT_VARIABLE kelvane_em_cache_locked)
if(kelvane_em_cache_locked)
  list(APPEND kelvane_wasm_env EM_CACHE=${PROJECT_BINARY_DIR}/emscripten-cache)
endif()

include(ExternalProject)
function(kelvane_wasm_build target dir simd128)
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CONFIGURE_COMMAND ${kelvane_wasm_env} ${KELVANE_EMCMAKE} ${CMAKE_COMMAND}
      -S ${PROJECT_SOURCE_DIR} -B ${dir} -G ${CMAKE_GENERATOR}
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DKELVANE_WASM_SIMD128=${simd128}
    BUILD_COMMAND ${kelvane_wasm_env} ${CMAKE_COMMAND} --build ${dir}
    # The inner build tracks its own sources; asking it every time is cheap.
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS
      ${dir}/web/kelvane.wasm
      ${dir}/tests/frame_suite/frame_suite.js
      ${dir}/tests/frame_suite/level_suite.js
      ${dir}/bench/render_timing.js)
endfunction()

set(KELVANE_WASM_DIR ${PROJECT_BINARY_DIR}/wasm)
set(KELVANE_WASM_SIMD128_DIR ${PROJECT_BINARY_DIR}/wasm-simd128)
kelvane_wasm_build(kelvane_wasm ${KELVANE_WASM_DIR} OFF)
kelvane_wasm_build(kelvane_wasm_simd128 ${KELVANE_WASM_SIMD128_DIR} ON)
message(STATUS "WebAssembly module: ${KELVANE_WASM_DIR}/web/kelvane.wasm, with SIMD128 ${KELVANE_WASM_SIMD128_DIR}/web/kelvane.wasm")
