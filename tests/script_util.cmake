# SPDX-License-Identifier: BSL-1.0
# Helpers shared by the tests written as CMake scripts.
include(${CMAKE_CURRENT_LIST_DIR}/skips.cmake)

# run(command...): runs a command; a failure ends the script with its status.
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGV " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

# skip(reason): ends the script with the text the test's
# SKIP_REGULAR_EXPRESSION matches. A script run by `cmake -P` cannot choose
# its exit status, so the skip is told by its output.
macro(skip reason)
  message(STATUS "${LINKED_STACK_SKIPPED}${reason}")
  return()
endmacro()

# skip_missing(tool package): skip(), naming the missing tool and the package
# list that installs its Debian package.
macro(skip_missing tool package)
  missing_tool("${tool}" "${package}" skip_reason)
  skip("${skip_reason}")
endmacro()

# files_under(dir result): the files below dir, relative to it and sorted.
# dir is a path, not a pattern: characters special to file(GLOB) in it are
# matched literally.
function(files_under dir result)
  string(REGEX REPLACE "([][*?])" "[\\1]" pattern "${dir}")
  file(GLOB_RECURSE files RELATIVE "${dir}" "${pattern}/*")
  list(SORT files)
  set(${result} "${files}" PARENT_SCOPE)
endfunction()
