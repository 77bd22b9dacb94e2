# SPDX-License-Identifier: BSL-1.0
# Every CTest name in the build fits in MAX_LENGTH characters, so that a
# test's line in CTest's output reads at once: the names as CTest itself
# lists them, the typed tests' among them (after their discovery).
#
# usage: cmake -DCTEST=... -DBUILD_DIR=... -DCONFIG=... -DMAX_LENGTH=...
#              -P test_names_test.cmake
cmake_minimum_required(VERSION 3.25)

# The names of every test CTest would run in BUILD_DIR.
function(test_names result)
  execute_process(COMMAND ${CTEST} -C ${CONFIG} --show-only=json-v1
                  WORKING_DIRECTORY ${BUILD_DIR}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest could not list the tests: ${status}")
  endif()
  string(JSON count LENGTH "${listing}" tests)
  set(names)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${listing}" tests ${i} name)
    list(APPEND names "${name}")
  endforeach()
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

function(main)
  test_names(names)
  set(too_long)
  foreach(name IN LISTS names)
    string(LENGTH "${name}" length)
    if(length GREATER MAX_LENGTH)
      string(APPEND too_long "  ${length}: ${name}\n")
    endif()
  endforeach()
  list(LENGTH names count)
  if(too_long)
    message("${too_long}")
    message(FATAL_ERROR "test names longer than ${MAX_LENGTH} characters")
  endif()
  message(STATUS "ok: all ${count} test names fit in ${MAX_LENGTH}")
endfunction()

main()
