# Configures and builds the toolkit afresh (without the cross builds, whose
# page it would install unbuilt), installs it into a prefix inside
# the build folder, then configures, builds and runs the consumer project
# against that prefix alone. Run by CTest with -DSOURCE_DIR, -DWORK_DIR,
# -DGENERATOR and -DCXX.
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()

step(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/kelvane -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
  -DKELVANE_BUILD_TESTS=OFF -DKELVANE_BUILD_BENCH=OFF -DKELVANE_BUILD_PROGRAM=OFF -DKELVANE_BUILD_TOOLS=OFF
  -DKELVANE_BUILD_WINDOWS=OFF -DKELVANE_BUILD_ARM=OFF -DKELVANE_BUILD_WASM=OFF -DKELVANE_BUILD_WASM_SIMD128=OFF)
# The module is installed with the toolkits, whatever else is built.
step(${CMAKE_COMMAND} --build ${WORK_DIR}/kelvane --target kelvane_raster kelvane_mesh kelvane_module)
step(${CMAKE_COMMAND} --install ${WORK_DIR}/kelvane --prefix ${prefix})
step(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumer -B ${WORK_DIR}/consumer
  -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
step(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
step(${WORK_DIR}/consumer/consumer)
