# SPDX-License-Identifier: BSL-1.0
# Prints each workflow preset of CMakePresets.json with the configure preset
# it starts with, "WORKFLOW CONFIGURE" a line, in the file's order.
#
# usage: cmake -P .ci/workflows.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/presets.cmake)

workflow_presets(${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json names
                 configures)
foreach(name configure IN ZIP_LISTS names configures)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${name} ${configure}")
endforeach()
