# SPDX-License-Identifier: BSL-1.0
# Installs the project into a scratch prefix, moves the installed tree
# elsewhere, and compiles and runs tests/consumer/main.cpp with only the flags
# pkg-config gives for the moved copy: the .pc file must follow its tree.
#
# Expects: BUILD_DIR, SOURCE_DIR, WORK_DIR, CXX_COMPILER, and PKG_CONFIG (the
# program; empty if this machine has none, and the test is then skipped). Any
# of the paths may hold blanks or characters special in patterns.
include(${CMAKE_CURRENT_LIST_DIR}/script_util.cmake)

if(NOT PKG_CONFIG)
  skip_missing(pkg-config pkg-config)
endif()

# pkg_config(result args...): pkg-config's output for the moved copy, split
# into arguments as a shell would: pkg-config escapes the blanks in a path
# with backslashes.
function(pkg_config result)
  execute_process(COMMAND "${PKG_CONFIG}" ${ARGN} linked_stack
                  OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS "pkg-config ${ARGN}: ${output}")
  separate_arguments(output UNIX_COMMAND "${output}")
  set(${result} "${output}" PARENT_SCOPE)
endfunction()

# expect_path(what actual expected): actual names the same directory.
function(expect_path what actual expected)
  cmake_path(NORMAL_PATH actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what} is '${actual}', not '${expected}'")
  endif()
endfunction()

set(installed "${WORK_DIR}/installed")
set(moved "${WORK_DIR}/moved")
file(REMOVE_RECURSE "${WORK_DIR}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${installed}")
file(RENAME "${installed}" "${moved}")
set(ENV{PKG_CONFIG_PATH} "${moved}/share/pkgconfig")

pkg_config(includedir --variable=includedir)
expect_path("the includedir variable" "${includedir}" "${moved}/include")
pkg_config(cflags --cflags)
list(LENGTH cflags count)
if(NOT count EQUAL 1 OR NOT cflags MATCHES "^-I")
  message(FATAL_ERROR "the flags are not one -I option: ${cflags}")
endif()
string(SUBSTRING "${cflags}" 2 -1 cflags_dir)
expect_path("the -I directory" "${cflags_dir}" "${moved}/include")

run("${CXX_COMPILER}" -std=c++17 ${cflags}
    "${SOURCE_DIR}/tests/consumer/main.cpp" -o "${WORK_DIR}/consumer")
run("${WORK_DIR}/consumer")
message(STATUS "consumer built with pkg-config's flags and ran")

# The README's form for a shell, eval "c++ ... $(pkg-config --cflags ...)":
# eval reads pkg-config's backslashes, so a blank in the prefix (the
# fresh-clone run of .ci/run has one) stays inside the -I path.
set(readme_form
    [=[eval "\"$0\" -std=c++17 $("$1" --cflags linked_stack) \"$2\" -o \"$3\""]=])
run(sh -c "${readme_form}" "${CXX_COMPILER}" "${PKG_CONFIG}"
    "${SOURCE_DIR}/tests/consumer/main.cpp" "${WORK_DIR}/consumer_eval")
run("${WORK_DIR}/consumer_eval")
message(STATUS "consumer built with the README's eval form and ran")
