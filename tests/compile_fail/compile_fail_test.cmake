# SPDX-License-Identifier: BSL-1.0
# Builds one target that must not compile, and passes only if the build fails
# with a diagnostic that names the expected reason.
#
# Expects: BUILD_DIR, TARGET, EXPECT (a pattern that some diagnostic line, an
# error, a warning or a note, must match), and optionally ERRORS (the exact
# number of error lines) and CONFIG (the build's configuration). Given
# README_ROW, README and README_COLUMN instead of EXPECT, a diagnostic line
# must hold the text that the README's table of name clashes quotes in that
# column ("g++", "clang++") for the code beginning README_ROW.
include(${CMAKE_CURRENT_LIST_DIR}/../script_util.cmake)

# The cells of a Markdown table row "| a | b |", without their backticks and
# semicolons (a list's separator).
function(table_cells row result)
  string(REGEX REPLACE "^\\| (.*) \\|$" "\\1" row "${row}")
  string(REPLACE ";" "" row "${row}")
  string(REPLACE "`" "" row "${row}")
  string(REPLACE " | " ";" cells "${row}")
  set(${result} "${cells}" PARENT_SCOPE)
endfunction()

# The pattern that finds the README's quote: its text literally, where a
# straight quote also matches the typographic ones g++ writes in a UTF-8
# locale.
function(readme_quote result)
  file(READ "${README}" text)
  string(REGEX MATCH "\n\\| Your code \\|[^\n]*" header
         "${text}")
  string(REGEX REPLACE "([][+*.?()^$|{}\\])" "\\\\\\1" row_pattern
         "${README_ROW}")
  string(REGEX MATCH "\n\\| `${row_pattern} [^\n]*" row "${text}")
  if(NOT header OR NOT row)
    message(FATAL_ERROR "${README} has no table of name clashes with "
                        "a row for '${README_ROW}'")
  endif()
  string(STRIP "${header}" header)
  string(STRIP "${row}" row)
  table_cells("${header}" columns)
  table_cells("${row}" cells)
  set(index -1)
  foreach(column IN LISTS columns)
    math(EXPR index "${index} + 1")
    string(FIND "${column}" "${README_COLUMN} " at)
    if(at EQUAL 0)
      list(GET cells ${index} quote)
      string(REGEX REPLACE "([][+*.?()^$|{}\\])" "\\\\\\1" quote
             "${quote}")
      string(REPLACE "'" "('|‘|’)" quote "${quote}")
      set(${result} "${quote}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${README}'s table of name clashes has no "
                      "column for ${README_COLUMN}")
endfunction()

if(README_ROW)
  readme_quote(EXPECT)
endif()

# The build's output, both streams; status is its exit status.
function(build_target output status)
  set(config_args)
  if(CONFIG)
    set(config_args --config "${CONFIG}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}"
                          --target "${TARGET}" ${config_args}
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE code)
  set(${output} "${out}" PARENT_SCOPE)
  set(${status} "${code}" PARENT_SCOPE)
endfunction()

# The messages of the compiler's diagnostics of a kind (g++ and clang++:
# "file:line:col: error: message", MSVC: "file(line): error C1234: message"),
# without the file names, which are no part of the reason; the build tool's
# own lines and the command it echoes are left out.
function(diagnostics output kind result)
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(found)
  foreach(line IN LISTS lines)
    if(line MATCHES ": (fatal )?(${kind})( [A-Z]+[0-9]+)?: (.*)$")
      list(APPEND found "${CMAKE_MATCH_4}")
    endif()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

function(fail why output)
  message("${output}")
  message(FATAL_ERROR "${TARGET}: ${why}")
endfunction()

build_target(output status)
if(status EQUAL 0)
  fail("compiled, but must not" "${output}")
endif()
diagnostics("${output}" "error|warning|note" reported)
set(named FALSE)
foreach(line IN LISTS reported)
  if(line MATCHES "${EXPECT}")
    set(named TRUE)
  endif()
endforeach()
if(NOT named)
  fail("no diagnostic matches '${EXPECT}'" "${output}")
endif()
if(NOT ERRORS STREQUAL "")
  diagnostics("${output}" "error" errors)
  list(LENGTH errors count)
  if(NOT count EQUAL ERRORS)
    fail("${count} error lines, not ${ERRORS}" "${output}")
  endif()
endif()
message(STATUS "${TARGET} did not compile, as expected:")
foreach(line IN LISTS reported)
  message(STATUS "  ${line}")
endforeach()
