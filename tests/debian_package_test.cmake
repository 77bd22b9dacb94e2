# SPDX-License-Identifier: BSL-1.0
# The Debian package of debian/:
#   MODE=version  debian/changelog's newest entry is of VERSION (the header's),
#                 whatever its Debian revision. Needs only CMake.
#   MODE=copyright  debian/copyright, LICENSE and .reuse/dep5 name the same
#                 holder, and debian/copyright and LICENSE hold the licence
#                 text of LICENSES/BSL-1.0.txt. Needs only CMake.
#   MODE=build    builds the package with dpkg-buildpackage from a scratch
#                 copy of the source tree, checks it with lintian, checks that
#                 it holds what CMake's install rules install (with Debian's
#                 copyright file in place of the licence), unpacks it into a
#                 folder, never installing it, and builds and runs
#                 tests/consumer against the unpacked copy through
#                 find_package and through pkg-config.
#
# Expects: MODE and SOURCE_DIR; VERSION but for MODE=copyright; for
# MODE=build also BUILD_DIR, WORK_DIR, GENERATOR, CXX_COMPILER and
# PKG_CONFIG (empty if there is none), and optionally CONFIG. Any of the
# paths may hold blanks.
cmake_minimum_required(VERSION 3.19)
include(${CMAKE_CURRENT_LIST_DIR}/script_util.cmake)

set(binary_package liblinked-stack-dev)

# The upstream part of debian/changelog's newest version: without its epoch
# and Debian revision.
function(changelog_version result)
  file(STRINGS "${SOURCE_DIR}/debian/changelog" first LIMIT_COUNT 1)
  if(NOT first MATCHES "^[a-z0-9][a-z0-9+.-]* \\(([^)]+)\\) ")
    message(FATAL_ERROR "debian/changelog begins with no entry: '${first}'")
  endif()
  string(REGEX REPLACE "^[0-9]+:" "" version "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "-[^-]*$" "" version "${version}")
  set(${result} "${version}" PARENT_SCOPE)
endfunction()

function(check_version)
  changelog_version(version)
  if(NOT version STREQUAL VERSION)
    message(FATAL_ERROR "debian/changelog's newest entry is of ${version}, "
                        "the header of ${VERSION}: add an entry for "
                        "${VERSION} (dch -v ${VERSION}-1)")
  endif()
  message(STATUS "debian/changelog is of version ${version}, as the header")
endfunction()

# The paragraph of a machine-readable copyright file (debian/copyright,
# .reuse/dep5) that begins with `first`, its lines in a list.
function(copyright_paragraph file first result)
  file(READ "${SOURCE_DIR}/${file}" text)
  string(ASCII 30 separator)
  string(REGEX REPLACE "\n\n+" "${separator}" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "${separator}" ";" paragraphs "${text}")
  foreach(paragraph IN LISTS paragraphs)
    string(REGEX REPLACE "\n$" "" paragraph "${paragraph}")
    string(REPLACE "\n" ";" lines "${paragraph}")
    list(GET lines 0 line)
    if(line STREQUAL first)
      set(${result} "${lines}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${file} has no paragraph '${first}'")
endfunction()

# The holder a copyright file gives for all files ("Files: *").
function(files_copyright file result)
  copyright_paragraph("${file}" "Files: *" lines)
  list(FILTER lines INCLUDE REGEX "^Copyright: ")
  list(TRANSFORM lines REPLACE "^Copyright: " "")
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

function(expect_same what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n${actual}\nexpected\n${expected}")
  endif()
endfunction()

function(check_copyright)
  file(READ "${SOURCE_DIR}/LICENSES/BSL-1.0.txt" licence)
  file(READ "${SOURCE_DIR}/LICENSE" license_file)
  if(NOT license_file MATCHES "^Copyright ([^\n]+)\n\n")
    message(FATAL_ERROR "LICENSE does not begin with its Copyright line")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  string(LENGTH "${CMAKE_MATCH_0}" length)
  string(SUBSTRING "${license_file}" ${length} -1 license_text)
  expect_same("LICENSE's licence text" "${license_text}" "${licence}")

  files_copyright(debian/copyright debian_holder)
  expect_same("debian/copyright's holder" "${debian_holder}" "${holder}")
  files_copyright(.reuse/dep5 reuse_holder)
  expect_same(".reuse/dep5's holder" "${reuse_holder}" "${holder}")

  # The licence paragraph's text, each line indented by one blank and an
  # empty line written as " .".
  copyright_paragraph(debian/copyright "License: BSL-1.0" lines)
  list(REMOVE_AT lines 0)
  list(TRANSFORM lines REPLACE "^ \\.$" "")
  list(TRANSFORM lines REPLACE "^ " "")
  list(JOIN lines "\n" debian_text)
  expect_same("debian/copyright's licence text" "${debian_text}\n"
              "${licence}")
  message(STATUS "one holder (${holder}) and one licence text throughout")
endfunction()

# The Debian packages giving the tools MODE=build needs that are missing: a
# skip names them.
function(missing_tools result)
  set(missing)
  foreach(tool_package dpkg-buildpackage:dpkg-dev dh:debhelper
                       lintian:lintian)
    string(REPLACE ":" ";" tool_package ${tool_package})
    list(GET tool_package 0 tool)
    list(GET tool_package 1 package)
    find_program(found_${tool} ${tool})
    if(NOT found_${tool})
      list(APPEND missing "${tool} (${package})")
    endif()
  endforeach()
  if(NOT PKG_CONFIG)
    list(APPEND missing "pkg-config (pkg-config)")
  endif()
  set(${result} "${missing}" PARENT_SCOPE)
endfunction()

# copy_sources(dest): the source tree as a fresh clone would hold it, with
# any local changes: git's tracked and unignored files, or, outside a git
# checkout, everything but .git and the build tree.
function(copy_sources dest)
  execute_process(COMMAND git -c core.quotePath=false ls-files --cached
                          --others --exclude-standard
                  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE listed
                  RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0)
    string(REGEX REPLACE "\n$" "" listed "${listed}")
    string(REPLACE "\n" ";" listed "${listed}")
    foreach(file IN LISTS listed)
      get_filename_component(dir "${dest}/${file}" DIRECTORY)
      if(EXISTS "${SOURCE_DIR}/${file}")
        file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${dir}")
      endif()
    endforeach()
  else()
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" build "${BUILD_DIR}")
    file(COPY "${SOURCE_DIR}/" DESTINATION "${dest}" PATTERN .git EXCLUDE
         REGEX "^${build}$" EXCLUDE)
  endif()
endfunction()

# The one file of `pattern` (a glob, in WORK_DIR) that the build wrote.
function(built_file pattern result)
  file(GLOB found "${escaped_work_dir}/${pattern}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "dpkg-buildpackage wrote ${count} ${pattern}: "
                        "${found}")
  endif()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

function(build_package deb)
  set(source "${WORK_DIR}/source")
  copy_sources("${source}")
  # Built as Debian builds it, with the default compiler and flags, whatever
  # the preset running the test puts in the environment (asan-m32's -m32).
  foreach(variable CC CXX CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    unset(ENV{${variable}})
  endforeach()
  execute_process(COMMAND dpkg-buildpackage -us -uc -b
                  WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE log
                  ERROR_VARIABLE log RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildpackage failed (${status}):\n${log}")
  endif()
  built_file("${binary_package}_*_all.deb" found)
  set(${deb} "${found}" PARENT_SCOPE)
endfunction()

function(run_lintian)
  built_file("*.changes" changes)
  execute_process(COMMAND lintian --fail-on error,warning "${changes}"
                  OUTPUT_VARIABLE report ERROR_VARIABLE report
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lintian reports errors or warnings:\n${report}")
  endif()
  message(STATUS "lintian: no error, no warning")
endfunction()

function(check_package_version deb)
  execute_process(COMMAND dpkg-deb --field "${deb}" Version
                  OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT version MATCHES "^([0-9]+:)?${VERSION}-[^-]+$")
    message(FATAL_ERROR "the package is of version ${version}, the header "
                        "of ${VERSION}")
  endif()
  message(STATUS "package version ${version}")
endfunction()

# The package holds what `cmake --install` installs (but the demo and the
# licence, which debian/copyright carries), under /usr, and beside it only
# Debian's own files: its documentation and lintian overrides.
function(check_contents root)
  set(installed_prefix "${WORK_DIR}/cmake_install")
  set(config_args)
  if(CONFIG)
    set(config_args --config "${CONFIG}")
  endif()
  run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix
      "${installed_prefix}" ${config_args})
  files_under("${installed_prefix}" installed)
  list(FILTER installed EXCLUDE REGEX "^(bin/|share/doc/linked_stack/)")
  list(TRANSFORM installed PREPEND usr/)
  files_under("${root}" packaged)
  set(debian_own
      "^usr/share/(doc/${binary_package}|lintian/overrides)/")
  set(upstream "${packaged}")
  list(FILTER upstream EXCLUDE REGEX "${debian_own}")
  if(NOT upstream STREQUAL installed)
    list(JOIN upstream "\n  " got)
    list(JOIN installed "\n  " want)
    message(FATAL_ERROR "the package holds\n  ${got}\nwhere CMake installs"
                        "\n  ${want}")
  endif()
  if(NOT EXISTS "${root}/usr/share/doc/${binary_package}/copyright")
    message(FATAL_ERROR "the package holds no copyright file")
  endif()
  list(LENGTH packaged count)
  message(STATUS "the package's ${count} files: CMake's install and "
                 "Debian's own")
endfunction()

# tests/consumer through find_package, asking for the header's major and
# minor version, which must be found in the unpacked copy and nowhere else.
function(find_package_consumer root)
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" wanted "${VERSION}")
  set(consumer "${WORK_DIR}/find_package")
  run("${CMAKE_COMMAND}" -DMODE=find_package "-DPREFIX=${root}/usr"
      "-DLINKED_STACK_FIND_VERSION=${wanted}" "-DSOURCE_DIR=${SOURCE_DIR}"
      "-DWORK_DIR=${consumer}" "-DGENERATOR=${GENERATOR}"
      "-DCXX_COMPILER=${CXX_COMPILER}" "-DCONFIG=${CONFIG}"
      -P "${CMAKE_CURRENT_LIST_DIR}/consumer_test.cmake")
  file(STRINGS "${consumer}/build/CMakeCache.txt" found
       REGEX "^linked_stack_DIR:")
  string(REGEX REPLACE "^[^=]*=" "" found "${found}")
  if(NOT found STREQUAL "${root}/usr/share/cmake/linked_stack")
    message(FATAL_ERROR "find_package took the package in '${found}'")
  endif()
endfunction()

# tests/consumer/main.cpp compiled with the flags pkg-config gives for the
# unpacked copy, the only place it looks.
function(pkg_config_consumer root)
  set(ENV{PKG_CONFIG_LIBDIR} "${root}/usr/share/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
  execute_process(COMMAND "${PKG_CONFIG}" --modversion linked_stack
                  OUTPUT_VARIABLE modversion OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT modversion STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config says version ${modversion}")
  endif()
  execute_process(COMMAND "${PKG_CONFIG}" --cflags linked_stack
                  OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  set(program "${WORK_DIR}/pkg_config_consumer")
  run("${CXX_COMPILER}" -std=c++17 ${cflags}
      "${SOURCE_DIR}/tests/consumer/main.cpp" -o "${program}")
  run("${program}")
  message(STATUS "consumer built with pkg-config's flags (${cflags}) and ran")
endfunction()

function(check_build)
  find_program(DPKG_DEB dpkg-deb)
  if(NOT DPKG_DEB)
    skip("no dpkg-deb: not a Debian system, which the package is built for")
  endif()
  missing_tools(missing)
  if(missing)
    list(JOIN missing ", " missing)
    set(reason "no ${missing}: the Debian package is built and checked with")
    skip("${reason} these tools, whose packages are in .ci/packages/checks.txt")
  endif()
  file(REMOVE_RECURSE "${WORK_DIR}")
  # Seen by built_file(), which globs in WORK_DIR.
  string(REGEX REPLACE "([][*?])" "[\\1]" escaped_work_dir "${WORK_DIR}")
  build_package(deb)
  run_lintian()
  check_package_version("${deb}")
  set(root "${WORK_DIR}/unpacked")
  run(dpkg-deb -x "${deb}" "${root}")
  check_contents("${root}")
  find_package_consumer("${root}")
  pkg_config_consumer("${root}")
endfunction()

if(MODE STREQUAL "version")
  check_version()
elseif(MODE STREQUAL "copyright")
  check_copyright()
elseif(MODE STREQUAL "build")
  check_build()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
