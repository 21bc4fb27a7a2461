# The module for Linux on 64-bit Arm, built with Debian's aarch64 cross
# toolchain into <build>/arm whenever it is installed: Kelvane_R.svp and the
# frame suite programs that tests/arm runs under qemu-user.
#
# Sets KELVANE_ARM_DIR when it builds, and KELVANE_ARM_SKIPPED to the reason
# when it does not.
option(KELVANE_BUILD_ARM "Cross-build the 64-bit Arm module when g++-aarch64-linux-gnu is installed" ON)

set(KELVANE_ARM_SKIPPED "")
if(CMAKE_CROSSCOMPILING OR WIN32)
  set(KELVANE_ARM_SKIPPED "this build is itself a cross build")
  return()
elseif(NOT KELVANE_BUILD_ARM)
  set(KELVANE_ARM_SKIPPED "KELVANE_BUILD_ARM is OFF")
elseif(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(KELVANE_ARM_SKIPPED "its builds are compared with x86-64, and this build is ${CMAKE_SYSTEM_PROCESSOR}")
else()
  find_program(KELVANE_ARM_CXX aarch64-linux-gnu-g++)
  find_program(KELVANE_ARM_OBJDUMP aarch64-linux-gnu-objdump)
  if(NOT KELVANE_ARM_CXX OR NOT KELVANE_ARM_OBJDUMP)
    set(KELVANE_ARM_SKIPPED "no aarch64-linux-gnu-g++ and -objdump (Debian: g++-aarch64-linux-gnu)")
  endif()
endif()

if(KELVANE_ARM_SKIPPED)
  message(STATUS "Arm module: not built: ${KELVANE_ARM_SKIPPED}")
  return()
endif()

include(ExternalProject)
set(KELVANE_ARM_DIR ${PROJECT_BINARY_DIR}/arm)
ExternalProject_Add(kelvane_arm
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${KELVANE_ARM_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/aarch64-linux-gnu.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DKELVANE_BUILD_TESTS=OFF
    -DKELVANE_BUILD_BENCH=OFF
    -DKELVANE_BUILD_PROGRAM=OFF
    -DKELVANE_BUILD_TOOLS=OFF
  # The inner build tracks its own sources; asking it every time is cheap.
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS
    ${KELVANE_ARM_DIR}/Kelvane_R.svp
    ${KELVANE_ARM_DIR}/tests/frame_suite/frame_suite
    ${KELVANE_ARM_DIR}/tests/frame_suite/level_suite)
message(STATUS "Arm module: ${KELVANE_ARM_DIR}/Kelvane_R.svp")
