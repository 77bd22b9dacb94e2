# SPDX-License-Identifier: BSL-1.0
# Installs the project into a scratch prefix and checks that every place that
# states the version states the same one: the installed header's macros, the
# CMake package (found by that exact version, refused for the next major) and
# pkg-config's --modversion, where this machine has pkg-config; and that it
# is the newest release CHANGELOG.md records.
#
# Expects: BUILD_DIR, SOURCE_DIR, WORK_DIR, CXX_COMPILER (a compiler taking
# g++'s -dM -E), GENERATOR, and PKG_CONFIG (empty if there is none), and
# optionally CONFIG (the build's configuration).
include(${CMAKE_CURRENT_LIST_DIR}/script_util.cmake)

set(prefix "${WORK_DIR}/prefix")

# The version the installed header defines, as the preprocessor sees it.
function(header_version result)
  execute_process(
    COMMAND "${CXX_COMPILER}" -std=c++17 -dM -E -x c++
            "${prefix}/include/linked_stack.hpp"
    OUTPUT_VARIABLE macros COMMAND_ERROR_IS_FATAL ANY)
  set(version)
  foreach(part MAJOR MINOR PATCH)
    if(NOT macros MATCHES "#define LINKED_STACK_VERSION_${part} ([0-9]+)\n")
      message(FATAL_ERROR "the header defines no LINKED_STACK_VERSION_${part}")
    endif()
    list(APPEND version ${CMAKE_MATCH_1})
  endforeach()
  list(JOIN version . version)
  set(${result} ${version} PARENT_SCOPE)
endfunction()

# find_package(linked_stack requested [EXACT]) in a project of its own:
# result is the version found, or empty if the package was refused.
function(find_version requested exact result)
  set(build "${WORK_DIR}/probe_${requested}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/version" -B "${build}"
            -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${prefix}"
            -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON
            -DREQUESTED=${requested} -DEXACT=${exact}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  set(found)
  if(status EQUAL 0 AND output MATCHES "-- found linked_stack ([0-9.]+)\n")
    set(found ${CMAKE_MATCH_1})
  endif()
  message(STATUS "find_package(linked_stack ${requested} ${exact}): "
                 "'${found}'\n${errors}")
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: '${actual}', expected '${expected}'")
  endif()
  message(STATUS "${what}: ${actual}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(config_args)
if(CONFIG)
  set(config_args --config "${CONFIG}")
endif()
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
    ${config_args})

header_version(version)
# The newest release CHANGELOG.md records, a source the header's macros are
# not derived from.
file(STRINGS "${SOURCE_DIR}/CHANGELOG.md" releases
     REGEX "^## \\[[0-9]+\\.[0-9]+\\.[0-9]+\\]")
list(GET releases 0 newest)
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" released "${newest}")
expect_equal("the header, against CHANGELOG.md's newest release" ${version}
             "${released}")
find_version(${version} EXACT exact_found)
expect_equal("the CMake package, asked for exactly ${version}"
             "${exact_found}" ${version})
string(REGEX MATCH "^[0-9]+" major ${version})
math(EXPR next_major "${major} + 1")
find_version(${next_major}.0 "" next_found)
expect_equal("the CMake package, asked for ${next_major}.0" "${next_found}" "")

if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} "${prefix}/share/pkgconfig")
  execute_process(COMMAND "${PKG_CONFIG}" --modversion linked_stack
                  OUTPUT_VARIABLE modversion OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  expect_equal("pkg-config --modversion" "${modversion}" ${version})
else()
  missing_tool(pkg-config pkg-config reason)
  message(STATUS "${reason}: its version is not checked")
endif()
message(STATUS "every installed file says version ${version}")
