# kelvane_flags: the compile settings every target links, tests and tools
# included, so that what a test computes as expected is computed the same way.
# Results must be reproducible bit for bit across builds and platforms: no
# contraction into fused multiply-adds, no fast-math, and SSE2 rather than x87
# on 32-bit x86 (x87's extended precision changes rounding).
add_library(kelvane_flags INTERFACE)
target_compile_features(kelvane_flags INTERFACE cxx_std_20)
target_compile_options(kelvane_flags INTERFACE
  -ffp-contract=off -fno-fast-math -Wall -Wextra -Wpedantic -Wshadow)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  target_compile_options(kelvane_flags INTERFACE -msse2 -mfpmath=sse)
endif()
# clang (the fuzz build, emscripten) stops evaluating constant expressions
# long before the power tables computed at compile time are done: Debian's
# clang 14 needs about 4.2 million steps for them, so twice that.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(kelvane_flags INTERFACE -fconstexpr-steps=8000000)
endif()
