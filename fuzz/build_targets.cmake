# Builds every fuzz target with clang and libFuzzer, as fuzz/run does, and
# runs none: the check that they still build, quick enough for every run of
# the suite. Without clang it says so and CTest counts it as skipped. Run by
# CTest with -DSOURCE_DIR, -DWORK_DIR, -DGENERATOR and -DPROGRAM.
find_program(clangxx NAMES clang++ clang++-14)
if(NOT clangxx)
  message("fuzz targets not built: clang++ is not installed (scripts/install-deps installs clang and libclang-rt-dev)")
  return()
endif()

set(targets kelvane_fuzz_raster kelvane_fuzz_mesh kelvane_fuzz_module kelvane_fuzz_analysis)
if(PROGRAM)
  list(APPEND targets kelvane_fuzz_decoding)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${clangxx} -DKELVANE_FUZZ=ON
  -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=OFF -DKELVANE_BUILD_PROGRAM=${PROGRAM} -DKELVANE_BUILD_TOOLS=OFF
  -DKELVANE_BUILD_FRAME_SUITE=OFF -DKELVANE_BUILD_WINDOWS=OFF -DKELVANE_BUILD_ARM=OFF
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the fuzz build with ${clangxx} failed (${result})")
endif()
# Four jobs: the rest of the suite runs beside it.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} -j 4 --target ${targets} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the fuzz targets with ${clangxx} failed (${result})")
endif()
