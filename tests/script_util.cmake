# SPDX-License-Identifier: BSL-1.0
# Helpers shared by the tests written as CMake scripts.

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
  message(STATUS "SKIPPED: ${reason}")
  return()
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
