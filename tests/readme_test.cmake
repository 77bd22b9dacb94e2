# SPDX-License-Identifier: BSL-1.0
# Keeps the README honest. Needs only CMake.
#
# usage: cmake -DMODE=presets -DREADME=... -DPRESETS=... -P readme_test.cmake
#          every workflow preset has exactly one row in the README's preset
#          table, and every row names a workflow preset
#        cmake -DMODE=extract -DREADME=... -DSOURCE=... -DEXPECTED=...
#              -P readme_test.cmake
#          writes the README's first ```cpp block to SOURCE and the fenced
#          block after it (the output it shows) to EXPECTED
#        cmake -DMODE=example -DEXPECTED=... -DPROGRAM=... [-DEMULATOR=...]
#              -P readme_test.cmake
#          runs the example, which must exit 0 and write EXPECTED
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/presets.cmake)

# The workflow names of the table rows "| `cmake --workflow --preset NAME` |".
function(table_workflows result)
  file(READ "${README}" text)
  set(row_start "\n\\| `cmake --workflow --preset ")
  string(REGEX MATCHALL "${row_start}[^`\n]+` \\|" rows "${text}")
  set(names)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "${row_start}([^`\n]+)` \\|" "\\1" name "${row}")
    list(APPEND names "${name}")
  endforeach()
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

# How often `item` occurs in the list named `list`.
function(occurrences list item result)
  set(n 0)
  foreach(element IN LISTS ${list})
    if(element STREQUAL item)
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  set(${result} ${n} PARENT_SCOPE)
endfunction()

function(check_preset_table)
  workflow_presets("${PRESETS}" workflows configures)
  table_workflows(rows)
  set(problems)
  foreach(name IN LISTS workflows)
    occurrences(rows "${name}" n)
    if(NOT n EQUAL 1)
      string(APPEND problems "\n  workflow ${name}: ${n} rows")
    endif()
  endforeach()
  foreach(name IN LISTS rows)
    if(NOT name IN_LIST workflows)
      string(APPEND problems "\n  row ${name}: no such workflow preset")
    endif()
  endforeach()
  if(problems)
    message(FATAL_ERROR "README's preset table and ${PRESETS} differ:"
                        "${problems}")
  endif()
  list(LENGTH rows count)
  message(STATUS "ok: ${count} rows, one for each workflow preset")
endfunction()

# The text of the first fenced block of `text` at or after offset `from`
# whose opening line matches `fence`; `end` receives the offset of the line
# end after its closing fence.
function(fenced_block text from fence block end)
  string(SUBSTRING "${text}" ${from} -1 rest)
  string(REGEX MATCH "(^|\n)${fence}\n" opening "${rest}")
  if(NOT opening)
    message(FATAL_ERROR "no block opened by ${fence} in ${README}")
  endif()
  # The first occurrence of the matched text is where the match begins.
  string(FIND "${rest}" "${opening}" open)
  string(LENGTH "${opening}" length)
  math(EXPR start "${open} + ${length}")
  string(SUBSTRING "${rest}" ${start} -1 rest)
  string(FIND "${rest}" "\n```\n" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "a block opened by ${fence} in ${README} is not closed")
  endif()
  string(SUBSTRING "${rest}" 0 ${close} body)
  set(${block} "${body}\n" PARENT_SCOPE)
  math(EXPR after "${from} + ${start} + ${close} + 4")
  set(${end} ${after} PARENT_SCOPE)
endfunction()

function(extract_example)
  file(READ "${README}" text)
  fenced_block("${text}" 0 "```cpp" code after_code)
  fenced_block("${text}" ${after_code} "```[a-z]*" output after_output)
  file(WRITE "${SOURCE}" "${code}")
  file(WRITE "${EXPECTED}" "${output}")
endfunction()

function(check_example)
  execute_process(COMMAND ${EMULATOR} "${PROGRAM}" OUTPUT_VARIABLE out
                  ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "the README's example ended with ${status}:\n${err}")
  endif()
  string(REPLACE "\r\n" "\n" out "${out}")  # text mode on Windows
  file(READ "${EXPECTED}" expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "the README's example wrote\n${out}\n"
                        "where the README shows\n${expected}")
  endif()
  message(STATUS "ok: the README's example wrote what the README shows")
endfunction()

if(MODE STREQUAL "presets")
  check_preset_table()
elseif(MODE STREQUAL "extract")
  extract_example()
elseif(MODE STREQUAL "example")
  check_example()
else()
  message(FATAL_ERROR "unknown mode: ${MODE}")
endif()
