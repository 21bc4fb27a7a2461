# kelvane_flags: the compile settings every target links, tests and tools
# included, so that what a test computes as expected is computed the same way.
# Results must be reproducible bit for bit across builds and platforms: no
# contraction into fused multiply-adds, no fast-math, and SSE2 rather than x87
# on 32-bit x86 (x87's extended precision changes rounding).
add_library(kelvane_flags INTERFACE)
target_compile_features(kelvane_flags INTERFACE cxx_std_20)
target_compile_options(kelvane_flags INTERFACE
  -ffp-contract=off -fno-fast-math -Wall -Wextra -Wpedantic -Wshadow)
# (emscripten calls its processor x86 too.)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" AND NOT EMSCRIPTEN)
  target_compile_options(kelvane_flags INTERFACE -msse2 -mfpmath=sse)
endif()
# WebAssembly's 128-bit lanes, in the build for browsers that have them; never
# the relaxed ones, whose results may differ from one browser to another.
# Every browser with SIMD128 also has the bulk memory operations (a clear is
# one memory.fill) and the conversions that need no range check around them,
# which give the same integer wherever the value is in range, as every
# conversion here is.
option(KELVANE_WASM_SIMD128 "In a WebAssembly build: use SIMD128" OFF)
if(EMSCRIPTEN AND KELVANE_WASM_SIMD128)
  set(kelvane_simd128 -msimd128 -mbulk-memory -mnontrapping-fptoint)
  target_compile_options(kelvane_flags INTERFACE ${kelvane_simd128})
  target_link_options(kelvane_flags INTERFACE ${kelvane_simd128})
endif()
# clang (the fuzz build, emscripten) stops evaluating constant expressions
# long before the power tables computed at compile time are done: clang 14
# needs about 5 million steps for them on x86-64 (4 million on WebAssembly).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(kelvane_flags INTERFACE -fconstexpr-steps=8000000)
endif()
# A standard library without std::bit_cast (libc++ 13) gets the compiler's
# builtin under that name, before every source, so the sources stay as they are.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -std=c++20)
check_cxx_source_compiles("#include <bit>
int main() { return std::bit_cast<int>(1.0f) != 0 ? 0 : 1; }" KELVANE_HAS_BIT_CAST)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT KELVANE_HAS_BIT_CAST)
  target_compile_options(kelvane_flags INTERFACE
    "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/bit_cast_shim.h")
endif()
