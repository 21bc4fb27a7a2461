# The module built again for another target, and its checks: the module and
# the frame suite programs come from a build of their own inside this one;
# the checks read the module's binary and run the suites there (under Wine,
# qemu-user, node ...) against this build's, value for value, with no
# exceptions.
include(ExternalProject)

# kelvane_cross_module(<name>
#   LABEL <words>                    how messages name it ("Windows module")
#   DESCRIPTION <words>              of its option, KELVANE_BUILD_<NAME>
#   TOOLCHAIN <file>                 the inner build's toolchain file
#   PROGRAMS <variable> <program> ...  the tools it needs, found into these
#                                    cache variables
#   MISSING <reason>                 said when one of them is not found
#   [NATIVE_PROCESSOR <regex> <name>]  this build's processor, which the
#                                    target is compared with, must match
#   [SUFFIX <suffix>]                of the target's programs (".exe")
#   [MODULE <file>]                  the module, in the inner build
#                                    (Kelvane_R.svp)
#   [BYPRODUCTS <file> ...]          more that the inner build makes, in it
#   [ENVIRONMENT <variable=value> ...]  for the inner build's tools
#   [CMAKE_ARGS <argument> ...])     more for the inner build
#
# Builds the module and the suites into <build>/<name>, with target
# kelvane_<name>. Sets KELVANE_<NAME>_DIR, KELVANE_<NAME>_MODULE (its path)
# and KELVANE_<NAME>_SUFFIX when it builds, and KELVANE_<NAME>_SKIPPED to the
# reason when it does not.
function(kelvane_cross_module name)
  cmake_parse_arguments(ARG "" "LABEL;DESCRIPTION;TOOLCHAIN;MISSING;SUFFIX;MODULE"
                        "PROGRAMS;NATIVE_PROCESSOR;CMAKE_ARGS;BYPRODUCTS;ENVIRONMENT" ${ARGN})
  string(TOUPPER ${name} upper)
  option(KELVANE_BUILD_${upper} "${ARG_DESCRIPTION}" ON)

  set(skipped "")
  if(CMAKE_CROSSCOMPILING OR WIN32)
    set(KELVANE_${upper}_SKIPPED "this build is itself a cross build" PARENT_SCOPE)
    return()
  elseif(NOT KELVANE_BUILD_${upper})
    set(skipped "KELVANE_BUILD_${upper} is OFF")
  elseif(ARG_NATIVE_PROCESSOR)
    list(GET ARG_NATIVE_PROCESSOR 0 pattern)
    list(GET ARG_NATIVE_PROCESSOR 1 native)
    if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "${pattern}")
      set(skipped "its builds are compared with ${native}, and this build is ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
  endif()
  if(NOT skipped)
    set(programs ${ARG_PROGRAMS})
    while(programs)
      list(POP_FRONT programs variable program)
      find_program(${variable} ${program})
      if(NOT ${variable})
        set(skipped "${ARG_MISSING}")
      endif()
    endwhile()
  endif()
  set(KELVANE_${upper}_SKIPPED "${skipped}" PARENT_SCOPE)
  if(skipped)
    message(STATUS "${ARG_LABEL}: not built: ${skipped}")
    return()
  endif()

  set(dir ${PROJECT_BINARY_DIR}/${name})
  if(NOT ARG_MODULE)
    set(ARG_MODULE Kelvane_R.svp)
  endif()
  list(TRANSFORM ARG_BYPRODUCTS PREPEND ${dir}/)
  # The inner build configured and built with the target's tools, in the
  # environment they need.
  set(env ${CMAKE_COMMAND} -E env ${ARG_ENVIRONMENT})
  ExternalProject_Add(kelvane_${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CONFIGURE_COMMAND ${env} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${dir} -G ${CMAKE_GENERATOR}
      -DCMAKE_TOOLCHAIN_FILE=${ARG_TOOLCHAIN}
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DKELVANE_BUILD_TESTS=OFF
      -DKELVANE_BUILD_BENCH=OFF
      -DKELVANE_BUILD_PROGRAM=OFF
      -DKELVANE_BUILD_TOOLS=OFF
      ${ARG_CMAKE_ARGS}
    BUILD_COMMAND ${env} ${CMAKE_COMMAND} --build ${dir}
    # The inner build tracks its own sources; asking it every time is cheap.
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS
      ${dir}/${ARG_MODULE}
      ${dir}/tests/frame_suite/frame_suite${ARG_SUFFIX}
      ${dir}/tests/frame_suite/level_suite${ARG_SUFFIX}
      ${ARG_BYPRODUCTS})
  message(STATUS "${ARG_LABEL}: ${dir}/${ARG_MODULE}")
  set(KELVANE_${upper}_DIR ${dir} PARENT_SCOPE)
  set(KELVANE_${upper}_MODULE ${dir}/${ARG_MODULE} PARENT_SCOPE)
  set(KELVANE_${upper}_SUFFIX "${ARG_SUFFIX}" PARENT_SCOPE)
endfunction()

# A test that reports itself skipped, saying why.
function(kelvane_skipped_test name reason)
  add_test(NAME ${name} COMMAND sh -c "echo 'skipped: ${reason}'; exit 77")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# kelvane_cross_checks(<name>
#   LABEL <words>                   how messages name the target ("Windows")
#   NATIVE <name>                   this build in test and dump names ("linux")
#   BINARY_CHECK <command> ...      reads the module's binary, given it last
#   RUNNER <command> ...            runs one of the target's programs
#   RUNNER_LABEL <name>             how messages name the runner ("Wine")
#   RUNNER_MISSING <reason>         when not empty, the runner cannot be used
#   [SETUP <test> <command> ...]    readies the runner once, before the suites
#   [ENVIRONMENT <variable=value> ...]  for the runner
#   SUITES <suite> ...              which to compare: frames (the module's
#                                   pictures), levels (its analysis)
#   [LINKED]                        the target's frame suite has the module
#                                   linked in (WebAssembly) and takes none
#   SUITE_TIMEOUT <seconds>)
#
# Registers <name>_module_binary, the SETUP test and a test
# <name>_<suite>_match_<native> for each suite, the dumps written into this
# folder; without the target's build, the frame suite or the runner they are
# registered all the same and report themselves skipped.
function(kelvane_cross_checks name)
  cmake_parse_arguments(ARG "LINKED" "LABEL;NATIVE;RUNNER_LABEL;RUNNER_MISSING;SUITE_TIMEOUT"
                        "BINARY_CHECK;RUNNER;SETUP;ENVIRONMENT;SUITES" ${ARGN})
  string(TOUPPER ${name} upper)
  set(dir ${KELVANE_${upper}_DIR})
  string(REPLACE "-" "_" native ${ARG_NATIVE})
  set(binary_test ${name}_module_binary)
  set(setup_test "")
  if(ARG_SETUP)
    list(POP_FRONT ARG_SETUP setup_test)
  endif()
  set(suite_tests "")
  foreach(suite IN LISTS ARG_SUITES)
    list(APPEND suite_tests ${name}_${suite}_match_${native})
  endforeach()

  set(skipped "${KELVANE_${upper}_SKIPPED}")
  if(NOT skipped AND NOT TARGET dump_compare)
    set(skipped "the frame suite is not built (KELVANE_BUILD_FRAME_SUITE is OFF)")
  endif()
  if(skipped)
    message(STATUS "${ARG_LABEL} tests: skipped: ${skipped}")
    foreach(test IN LISTS binary_test setup_test suite_tests)
      kelvane_skipped_test(${test} "${skipped}")
    endforeach()
    return()
  endif()

  add_test(NAME ${binary_test} COMMAND ${ARG_BINARY_CHECK} ${KELVANE_${upper}_MODULE})
  set_tests_properties(${binary_test} PROPERTIES TIMEOUT 60)

  if(ARG_RUNNER_MISSING)
    message(STATUS "${ARG_LABEL} tests under ${ARG_RUNNER_LABEL}: skipped: ${ARG_RUNNER_MISSING}")
    foreach(test IN LISTS setup_test suite_tests)
      kelvane_skipped_test(${test} "${ARG_RUNNER_MISSING}")
    endforeach()
    return()
  endif()

  if(setup_test)
    add_test(NAME ${setup_test} COMMAND ${ARG_SETUP})
    set_tests_properties(${setup_test} PROPERTIES FIXTURES_SETUP ${setup_test} TIMEOUT 300)
  endif()
  set(compare bash ${PROJECT_SOURCE_DIR}/tests/frame_suite/compare_with_target.sh $<TARGET_FILE:dump_compare>
      ${CMAKE_CURRENT_BINARY_DIR})
  set(programs ${dir}/tests/frame_suite)
  set(suffix "${KELVANE_${upper}_SUFFIX}")
  # frames: the target's module, loaded as a player loads it and driven
  # through its descriptor, draws what this build's module draws, buffer
  # words beyond the width included. levels: pixels hide a difference of an
  # ulp in a level; the doubles of the analysis (the coefficient table,
  # every band's level, the power function itself) do not.
  set(frames_program frame_suite)
  set(frames_modules $<TARGET_FILE:kelvane_module> ${KELVANE_${upper}_MODULE})
  if(ARG_LINKED)
    set(frames_modules $<TARGET_FILE:kelvane_module> -)
  endif()
  set(levels_program level_suite)
  set(levels_modules "")
  foreach(suite IN LISTS ARG_SUITES)
    set(program ${${suite}_program})
    if(NOT program)
      message(FATAL_ERROR "kelvane_cross_checks(${name}): no suite '${suite}' (frames, levels)")
    endif()
    add_test(NAME ${name}_${suite}_match_${native}
      COMMAND ${compare} ${suite} ${ARG_NATIVE} ${name} $<TARGET_FILE:${program}> ${programs}/${program}${suffix}
              ${${suite}_modules} -- ${ARG_RUNNER})
  endforeach()
  set_tests_properties(${suite_tests} PROPERTIES TIMEOUT ${ARG_SUITE_TIMEOUT})
  if(setup_test)
    set_tests_properties(${suite_tests} PROPERTIES FIXTURES_REQUIRED ${setup_test})
  endif()
  if(ARG_ENVIRONMENT)
    set_tests_properties(${setup_test} ${suite_tests} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()
