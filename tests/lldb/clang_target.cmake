# SPDX-License-Identifier: BSL-1.0
# lldb_view_target: tests/gdb/printers_target.cpp built by a clang++ found on
# this machine, for a build whose compiler is g++ (CMake has one C++ compiler
# per build). Sets lldb_program to it, or leaves it empty without clang++.
find_program(LINKED_STACK_CLANGXX clang++)
if(LINKED_STACK_CLANGXX)
  set(lldb_program ${CMAKE_CURRENT_BINARY_DIR}/lldb_view_program)
  set(lldb_source ${CMAKE_CURRENT_SOURCE_DIR}/gdb/printers_target.cpp)
  # The project's language level and warnings, as errors.
  add_custom_command(
    OUTPUT ${lldb_program}
    COMMAND ${LINKED_STACK_CLANGXX} -std=c++17 -g -O0 -Wall -Wextra -Wpedantic
            -Werror -I${PROJECT_SOURCE_DIR} -MD -MF ${lldb_program}.d
            -o ${lldb_program} ${lldb_source}
    DEPENDS ${lldb_source}
    DEPFILE ${lldb_program}.d
    COMMENT "Building lldb_view_target with clang++"
    VERBATIM)
  add_custom_target(lldb_view_target ALL DEPENDS ${lldb_program})
endif()
