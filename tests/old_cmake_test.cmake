# SPDX-License-Identifier: BSL-1.0
# Builds tests/consumer with Debian 11's cmake (3.18), which predates the
# file sets (3.23) a newer CMake uses: against the source tree, through
# add_subdirectory and through FetchContent, and against the packages that
# cmake and the CMake running this script install. That cmake is fetched as
# Debian packages from the archive this machine's apt already uses, with
# those of its libraries this machine lacks, and unpacked under CACHE_DIR,
# never installed; a later run reuses it.
#
# Expects: SOURCE_DIR, BUILD_DIR (this project's build tree, installed by
# the CMake running this script), WORK_DIR, CACHE_DIR, GENERATOR and
# CXX_COMPILER.
# Skipped where there is no apt (not Debian), or
# where apt names no Debian archive.
include(${CMAKE_CURRENT_LIST_DIR}/script_util.cmake)

set(suite bullseye)
set(expected_version 3.18)
set(apt_root "${CACHE_DIR}/apt")
set(unpacked "${CACHE_DIR}/root")
set(old_cmake "${unpacked}/usr/bin/cmake")

# output(result command...): the command's standard output, stripped; a
# failure ends the script.
function(output result)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
  set(${result} "${out}" PARENT_SCOPE)
endfunction()

# The archive of Debian's own packages, as apt's configuration names it for
# this machine's release: its repository address, read at run time.
function(debian_archive result)
  output(uris apt-get indextargets --format "$(REPO_URI)" "Origin: Debian"
         "Label: Debian" "Component: main" "Target-Of: deb"
         "Identifier: Packages")
  string(REPLACE "\n" ";" uris "${uris}")
  list(REMOVE_DUPLICATES uris)
  list(LENGTH uris count)
  if(count EQUAL 0)
    skip("apt's sources name no Debian archive to fetch ${suite}'s cmake from")
  endif()
  list(GET uris 0 uri)
  set(${result} "${uri}" PARENT_SCOPE)
endfunction()

# A private apt state under apt_root that reads only the suite's index, and
# the options that make apt-get and apt-cache use it.
function(private_apt options)
  debian_archive(uri)
  file(MAKE_DIRECTORY "${apt_root}/sources" "${apt_root}/state/lists/partial"
       "${apt_root}/cache/archives/partial")
  file(WRITE "${apt_root}/sources/${suite}.sources"
       "Types: deb\nURIs: ${uri}\nSuites: ${suite}\nComponents: main\n")
  set(${options}
      -o "Dir::Etc::SourceList=/dev/null"
      -o "Dir::Etc::SourceParts=${apt_root}/sources"
      -o "Dir::State=${apt_root}/state" -o "Dir::State::status=/dev/null"
      -o "Dir::Cache=${apt_root}/cache" -o "Acquire::Languages=none"
      -o "Debug::NoLocking=1" PARENT_SCOPE)
endfunction()

# The packages of the suite's cmake to fetch: cmake and cmake-data at its
# version, and those of its other dependencies this machine has not
# installed (its own newer ones serve for the rest).
function(packages_to_fetch options result)
  output(record apt-cache ${options} show --no-all-versions cmake)
  if(NOT record MATCHES "\nVersion: ([^\n]+)")
    message(FATAL_ERROR "${suite}'s index has no cmake:\n${record}")
  endif()
  set(version "${CMAKE_MATCH_1}")
  set(packages cmake=${version} cmake-data=${version})
  string(REGEX MATCH "\nDepends: [^\n]+" depends "${record}")
  string(REGEX REPLACE "^\nDepends: " "" depends "${depends}")
  string(REPLACE ", " ";" depends "${depends}")
  foreach(dependency IN LISTS depends)
    string(REGEX REPLACE "[ |:(].*" "" name "${dependency}")
    execute_process(COMMAND dpkg-query -W "-f=\${Status}" ${name}
                    OUTPUT_VARIABLE status ERROR_QUIET)
    if(NOT name STREQUAL "cmake-data" AND NOT status MATCHES " installed$")
      list(APPEND packages ${name})
    endif()
  endforeach()
  set(${result} "${packages}" PARENT_SCOPE)
endfunction()

function(fetch_old_cmake)
  private_apt(options)
  run(apt-get ${options} -q update)
  packages_to_fetch("${options}" packages)
  set(debs "${CACHE_DIR}/debs")
  file(REMOVE_RECURSE "${debs}" "${unpacked}")
  file(MAKE_DIRECTORY "${debs}")
  message(STATUS "fetching ${packages}")
  execute_process(COMMAND apt-get ${options} -q download ${packages}
                  WORKING_DIRECTORY "${debs}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "apt-get download ${packages} failed (${status})")
  endif()
  # Unpacked beside, and moved in place once whole, so that an interrupted
  # run leaves no cmake that a later one would take.
  set(partial "${unpacked}.partial")
  file(REMOVE_RECURSE "${partial}")
  string(REGEX REPLACE "([][*?])" "[\\1]" debs_pattern "${debs}")
  file(GLOB archives "${debs_pattern}/*.deb")
  foreach(archive IN LISTS archives)
    run(dpkg-deb -x "${archive}" "${partial}")
  endforeach()
  file(RENAME "${partial}" "${unpacked}")
endfunction()

# The library directories of the unpacked packages, for the loader.
function(unpacked_library_path result)
  string(REGEX REPLACE "([][*?])" "[\\1]" pattern "${unpacked}")
  file(GLOB_RECURSE libraries "${pattern}/usr/lib/*.so*")
  set(dirs)
  foreach(library IN LISTS libraries)
    get_filename_component(dir "${library}" DIRECTORY)
    list(APPEND dirs "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  list(JOIN dirs ":" dirs)
  set(${result} "${dirs}" PARENT_SCOPE)
endfunction()

foreach(tool apt-get apt-cache dpkg-deb dpkg-query)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    skip("no ${tool}: Debian 11's cmake is fetched with apt and dpkg")
  endif()
endforeach()
if(NOT EXISTS "${old_cmake}")
  fetch_old_cmake()
endif()
unpacked_library_path(library_path)
set(ENV{LD_LIBRARY_PATH} "${library_path}")
output(version_text "${old_cmake}" --version)
if(NOT version_text MATCHES "^cmake version ${expected_version}\\.")
  message(FATAL_ERROR "${old_cmake} is not CMake ${expected_version}: "
                      "${version_text}")
endif()
message(STATUS "${version_text}")

# The project itself configured by that cmake, for its install rules only.
set(project_build "${WORK_DIR}/project")
file(REMOVE_RECURSE "${project_build}")
run("${old_cmake}" -S "${SOURCE_DIR}" -B "${project_build}" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" -DLINKED_STACK_BUILD_TESTS=OFF
    -DLINKED_STACK_BUILD_BENCHMARKS=OFF -DLINKED_STACK_BUILD_DEMO=OFF)

# Each consumer test run by that cmake: the source tree taken in both ways,
# and the package that cmake installs, which must hold what a newer CMake
# installs.
foreach(mode add_subdirectory subproject find_package)
  run("${old_cmake}" -DMODE=${mode} "-DSOURCE_DIR=${SOURCE_DIR}"
      "-DBUILD_DIR=${project_build}" "-DWORK_DIR=${WORK_DIR}/${mode}"
      "-DGENERATOR=${GENERATOR}" "-DCXX_COMPILER=${CXX_COMPILER}"
      -P "${CMAKE_CURRENT_LIST_DIR}/consumer_test.cmake")
endforeach()

# The package as the CMake running this script installs it (with file
# sets), found by the old one.
set(new_install "${WORK_DIR}/newer_install")
file(REMOVE_RECURSE "${new_install}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${new_install}")
run("${old_cmake}" -DMODE=find_package "-DPREFIX=${new_install}"
    "-DSOURCE_DIR=${SOURCE_DIR}" "-DWORK_DIR=${WORK_DIR}/newer_find_package"
    "-DGENERATOR=${GENERATOR}" "-DCXX_COMPILER=${CXX_COMPILER}"
    -P "${CMAKE_CURRENT_LIST_DIR}/consumer_test.cmake")
message(STATUS "with CMake ${expected_version}: the consumer built through "
               "add_subdirectory, FetchContent, and the packages this and "
               "CMake ${CMAKE_VERSION} install")
