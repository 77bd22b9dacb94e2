# SPDX-License-Identifier: BSL-1.0
# Runs gdb in batch mode on tests/gdb/printers_target.cpp's program with the
# pretty-printers sourced, and checks every value it prints ("$N = ..."
# lines) against tests/gdb/printers_expected.txt, exactly.
#
# Expects: GDB (empty if this machine has none: the test is then skipped),
# PROGRAM, PRINTERS, COMMANDS, EXPECTED, WORK_DIR.
include(${CMAKE_CURRENT_LIST_DIR}/script_util.cmake)

if(NOT GDB)
  skip_missing(gdb gdb)
endif()

file(MAKE_DIRECTORY ${WORK_DIR})
set(transcript ${WORK_DIR}/gdb_output.txt)
execute_process(
  COMMAND ${GDB} -batch -nx -ex "source ${PRINTERS}" -x ${COMMANDS} ${PROGRAM}
  OUTPUT_FILE ${transcript} ERROR_VARIABLE errors RESULT_VARIABLE status)
file(STRINGS ${transcript} printed REGEX "^\\$[0-9]+ = ")
list(JOIN printed "\n" actual)
file(READ ${EXPECTED} expected)
string(STRIP "${expected}" expected)

if(NOT status EQUAL 0 OR NOT actual STREQUAL expected)
  file(READ ${transcript} all)
  # Unformatted, so that the lines can be compared by eye.
  message("printed:\n${actual}\nexpected:\n${expected}\n"
          "whole output:\n${all}\nerrors:\n${errors}")
  message(FATAL_ERROR "gdb (status ${status}) printed other values")
endif()
list(LENGTH printed printed_count)
message(STATUS "gdb printed the ${printed_count} expected values")
