# SPDX-License-Identifier: BSL-1.0
# How a test says it cannot run on this host, shared by the test scripts
# (through script_util.cmake) and by tests/CMakeLists.txt, which tells CTest
# to report such a test skipped.

# What a skipped test prints first; its SKIP_REGULAR_EXPRESSION.
set(LINKED_STACK_SKIPPED "SKIPPED: ")

set(LINKED_STACK_PACKAGE_LISTS "${CMAKE_CURRENT_LIST_DIR}/../.ci/packages")

# package_list(package result): the list in .ci/packages/ that installs the
# Debian package, as ".ci/packages/NAME.txt", read as .ci/package-names reads
# it. bench.txt, which only bench/run installs, is named only where no other
# list has the package. Fails if none has it: a tool's package must be listed.
function(package_list package result)
  file(GLOB lists "${LINKED_STACK_PACKAGE_LISTS}/*.txt")
  list(SORT lists)
  set(found)
  foreach(list_file IN LISTS lists)
    file(STRINGS "${list_file}" lines)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "#.*" "" line "${line}")
      string(REGEX REPLACE "[ \t]" "" line "${line}")
      if(line STREQUAL package)
        cmake_path(GET list_file FILENAME name)
        list(APPEND found "${name}")
      endif()
    endforeach()
  endforeach()
  list(LENGTH found count)
  if(count GREATER 1)
    list(REMOVE_ITEM found "bench.txt")
  endif()
  if(NOT found)
    message(FATAL_ERROR "no list in ${LINKED_STACK_PACKAGE_LISTS} names the "
                        "Debian package ${package}")
  endif()
  list(GET found 0 name)
  set(${result} ".ci/packages/${name}" PARENT_SCOPE)
endfunction()

# missing_tool(tool package result): why a test that needs tool, which the
# Debian package provides, is skipped, and how to turn it on.
function(missing_tool tool package result)
  package_list("${package}" list)
  set(${result} "${tool} not found: install the packages of ${list}"
      PARENT_SCOPE)
endfunction()
