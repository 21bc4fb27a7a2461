# Results must be reproducible bit for bit across builds and platforms:
# no contraction into fused multiply-adds, no fast-math, and SSE2 rather
# than x87 on 32-bit x86 (x87's extended precision changes rounding).
# Applied to every target, tests and tools included, so that what a test
# computes as expected is computed the same way.
add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra -Wpedantic -Wshadow)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()
