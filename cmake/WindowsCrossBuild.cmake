# The 32-bit Windows module, built with the mingw-w64 cross toolchain into
# <build>/windows whenever the toolchain is installed: Kelvane_R.svp and the
# frame suite programs that tests/windows runs under Wine.
#
# Sets KELVANE_WINDOWS_DIR when it builds, and KELVANE_WINDOWS_SKIPPED to the
# reason when it does not.
option(KELVANE_BUILD_WINDOWS "Cross-build the Windows module when mingw-w64 is installed" ON)

set(KELVANE_WINDOWS_SKIPPED "")
if(CMAKE_CROSSCOMPILING OR WIN32)
  set(KELVANE_WINDOWS_SKIPPED "this build is itself a cross build")
  return()
elseif(NOT KELVANE_BUILD_WINDOWS)
  set(KELVANE_WINDOWS_SKIPPED "KELVANE_BUILD_WINDOWS is OFF")
else()
  find_program(KELVANE_MINGW_CXX i686-w64-mingw32-g++)
  find_program(KELVANE_MINGW_OBJDUMP i686-w64-mingw32-objdump)
  if(NOT KELVANE_MINGW_CXX OR NOT KELVANE_MINGW_OBJDUMP)
    set(KELVANE_WINDOWS_SKIPPED "no i686-w64-mingw32-g++ and -objdump (Debian: g++-mingw-w64-i686)")
  endif()
endif()

if(KELVANE_WINDOWS_SKIPPED)
  message(STATUS "Windows module: not built: ${KELVANE_WINDOWS_SKIPPED}")
  return()
endif()

include(ExternalProject)
set(KELVANE_WINDOWS_DIR ${PROJECT_BINARY_DIR}/windows)
ExternalProject_Add(kelvane_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${KELVANE_WINDOWS_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64-i686.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DKELVANE_BUILD_TESTS=OFF
    -DKELVANE_BUILD_BENCH=OFF
    -DKELVANE_BUILD_PROGRAM=OFF
    -DKELVANE_BUILD_TOOLS=OFF
  # The inner build tracks its own sources; asking it every time is cheap.
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS
    ${KELVANE_WINDOWS_DIR}/Kelvane_R.svp
    ${KELVANE_WINDOWS_DIR}/tests/frame_suite/frame_suite.exe
    ${KELVANE_WINDOWS_DIR}/tests/frame_suite/level_suite.exe)
message(STATUS "Windows module: ${KELVANE_WINDOWS_DIR}/Kelvane_R.svp")
