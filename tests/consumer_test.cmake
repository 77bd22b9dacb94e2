# SPDX-License-Identifier: BSL-1.0
# Builds and runs tests/consumer, another project, against this one the way a
# user would take it in:
#   MODE=find_package  installs the project from its build tree into a scratch
#                      prefix, checks the installed files, and finds that
#                      installed copy only; given PREFIX, finds the copy
#                      already there instead, and installs nothing;
#   MODE=subproject    adds the source tree with FetchContent, and checks that
#                      this brings no demo, tests or benchmarks, and installs
#                      nothing;
#   MODE=add_subdirectory  the same through add_subdirectory.
# The CMake running this script is the one the consumer is built with.
# The consumer is configured with CMake's warnings for developers as errors,
# so that a policy left unset by this project's policy range fails the test.
#
# Expects: MODE, BUILD_DIR, SOURCE_DIR, WORK_DIR, GENERATOR, CXX_COMPILER, and
# optionally CONFIG (the build's configuration), PLATFORM (a Visual Studio
# generator's -A), and TOOLCHAIN_FILE and EMULATOR (a ;-list) for a cross
# build, and LINKED_STACK_FIND_VERSION (the version find_package asks for).
# Any of the paths may hold blanks or characters special in patterns.
include(${CMAKE_CURRENT_LIST_DIR}/script_util.cmake)

set(prefix "${WORK_DIR}/prefix")
set(consumer_build "${WORK_DIR}/build")
set(config_args)
if(CONFIG)
  set(config_args --config "${CONFIG}")
endif()

# Every file an installation holds, relative to the prefix: the demo only on
# request, and nothing of the project's own build (warning flags, tests).
set(expected_files
    include/linked_stack.hpp
    include/linked_stack_config.hpp
    include/linked_stack_pmr.hpp
    include/linked_stack_pool.hpp
    share/cmake/linked_stack/linked_stackConfig.cmake
    share/cmake/linked_stack/linked_stackConfigVersion.cmake
    share/cmake/linked_stack/linked_stack_targets.cmake
    share/doc/linked_stack/LICENSE
    share/linked_stack/gdb/linked_stack_printers.py
    share/linked_stack/lldb/linked_stack_lldb.py
    share/linked_stack/natvis/linked_stack.natvis
    share/pkgconfig/linked_stack.pc)

function(install_into_prefix)
  run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
      ${config_args})
  files_under("${prefix}" installed)
  if(NOT installed STREQUAL expected_files)
    list(JOIN installed "\n  " got)
    list(JOIN expected_files "\n  " want)
    message(FATAL_ERROR "installed:\n  ${got}\nexpected:\n  ${want}")
  endif()
endfunction()

function(configure_consumer)
  set(args -S "${SOURCE_DIR}/tests/consumer" -B "${consumer_build}"
           -G "${GENERATOR}" -Werror=dev -Werror=deprecated ${ARGV})
  if(PLATFORM)
    list(APPEND args -A "${PLATFORM}")
  endif()
  if(TOOLCHAIN_FILE)
    list(APPEND args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
  else()
    list(APPEND args "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
  endif()
  run("${CMAKE_COMMAND}" ${args})
endfunction()

function(build_and_run_consumer)
  run("${CMAKE_COMMAND}" --build "${consumer_build}" ${config_args})
  # A multi-configuration generator puts it in a directory of the
  # configuration.
  foreach(dir "${consumer_build}" "${consumer_build}/${CONFIG}")
    foreach(name consumer consumer.exe)
      if(NOT IS_DIRECTORY "${dir}/${name}" AND EXISTS "${dir}/${name}")
        run(${EMULATOR} "${dir}/${name}")
        return()
      endif()
    endforeach()
  endforeach()
  message(FATAL_ERROR "no consumer program in ${consumer_build}")
endfunction()

function(expect_nothing_installed)
  set(scratch "${WORK_DIR}/consumer_prefix")
  run("${CMAKE_COMMAND}" --install "${consumer_build}" --prefix "${scratch}"
      ${config_args})
  files_under("${scratch}" installed)
  if(installed)
    message(FATAL_ERROR "the subproject installed: ${installed}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
if(MODE STREQUAL "find_package")
  if(PREFIX)
    set(prefix "${PREFIX}")
  else()
    install_into_prefix()
  endif()
  set(find_options)
  if(TOOLCHAIN_FILE)
    list(APPEND find_options "-DCMAKE_FIND_ROOT_PATH=${prefix}")
  endif()
  if(LINKED_STACK_FIND_VERSION)
    list(APPEND find_options
         "-DLINKED_STACK_FIND_VERSION=${LINKED_STACK_FIND_VERSION}")
  endif()
  configure_consumer("-DCMAKE_PREFIX_PATH=${prefix}" ${find_options}
                     -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON)
  build_and_run_consumer()
elseif(MODE MATCHES "^(subproject|add_subdirectory)$")
  set(add_subdirectory OFF)
  if(MODE STREQUAL "add_subdirectory")
    set(add_subdirectory ON)
  endif()
  configure_consumer("-DLINKED_STACK_SOURCE_DIR=${SOURCE_DIR}"
                     -DLINKED_STACK_ADD_SUBDIRECTORY=${add_subdirectory})
  build_and_run_consumer()
  expect_nothing_installed()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
message(STATUS "consumer (${MODE}) built and ran")
