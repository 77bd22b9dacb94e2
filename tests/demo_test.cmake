# SPDX-License-Identifier: BSL-1.0
# Runs the demo as a user would and checks its standard output byte for byte
# against the golden lines, and its exit status. Needs only CMake.
#
# usage: cmake -DMODE=... -DGOLDEN=... -DEOL=... [-DKEEP_ENV=...]
#              -DWORK_DIR=... -P demo_test.cmake -- COMMAND...
#   MODE      plain | no-inputs | full-output | closed-pipe
#   GOLDEN    the expected lines, each ended by LF
#   EOL       lf | crlf: how the platform ends the lines the demo writes
#   KEEP_ENV  in no-inputs mode, the variables still passed on (what an
#             emulator needs to start)
#   WORK_DIR  scratch directory for this case; left behind for inspection
#   COMMAND   the demo, behind its emulator if it has one
# A case this host cannot set up is reported skipped, with the reason.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_util.cmake)

set(out_file ${WORK_DIR}/out)
set(err_file ${WORK_DIR}/err)

# The command: every argument after "--".
function(demo_command result)
  set(command)
  set(seen_separator FALSE)
  math(EXPR last "${CMAKE_ARGC} - 1")
  foreach(i RANGE ${last})
    if(seen_separator)
      list(APPEND command "${CMAKE_ARGV${i}}")
    elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
      set(seen_separator TRUE)
    endif()
  endforeach()
  if(NOT command)
    message(FATAL_ERROR "no command after --")
  endif()
  set(${result} "${command}" PARENT_SCOPE)
endfunction()


# The bytes of a file as two-digit hex numbers, each followed by a blank.
function(file_bytes path result)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
  set(${result} "${bytes}" PARENT_SCOPE)
endfunction()

# The golden bytes with the platform's line ends.
function(expected_bytes result)
  file_bytes("${GOLDEN}" bytes)
  if(bytes MATCHES "0d ")
    message(FATAL_ERROR "${GOLDEN} must end its lines with LF alone")
  endif()
  if(EOL STREQUAL "crlf")
    string(REPLACE "0a " "0d 0a " bytes "${bytes}")
  elseif(NOT EOL STREQUAL "lf")
    message(FATAL_ERROR "unknown line ending: ${EOL}")
  endif()
  set(${result} "${bytes}" PARENT_SCOPE)
endfunction()

# Names of the variables in the environment `command` runs in.
function(environment_names result)
  execute_process(COMMAND ${ARGN} ${CMAKE_COMMAND} -E environment
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "cannot list the environment: ${status}")
  endif()
  # A line that starts NAME=, where NAME is set here too: a value spanning
  # lines can hold such a line without naming a variable.
  string(REGEX MATCHALL "(^|\n)[^=\n]+=" lines "${listing}")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n|=$" "" name "${line}")
    if(DEFINED ENV{${name}})
      list(APPEND names "${name}")
    endif()
  endforeach()
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

# `cmake -E env` with every variable but KEEP_ENV unset, checked to leave
# exactly that.
function(without_environment result)
  environment_names(names)
  set(unset)
  foreach(name IN LISTS names)
    if(NOT name IN_LIST KEEP_ENV)
      list(APPEND unset "--unset=${name}")
    endif()
  endforeach()
  set(prefix ${CMAKE_COMMAND} -E env ${unset})
  environment_names(left ${prefix})
  foreach(name IN LISTS left)
    if(NOT name IN_LIST KEEP_ENV)
      message(FATAL_ERROR "${name} is still set; kept are only: ${KEEP_ENV}")
    endif()
  endforeach()
  set(${result} "${prefix}" PARENT_SCOPE)
endfunction()

# Runs the demo as MODE asks; returns its exit status. no-inputs gives it
# arguments, an empty environment and no standard input at once, since it
# reads none of them: the output must be the plain run's. Standard input is
# closed through the host's sh (execute_process cannot give a child none);
# without sh it is an empty file.
function(run_demo command result)
  set(io OUTPUT_FILE ${out_file} ERROR_FILE ${err_file})
  if(MODE STREQUAL "plain")
    execute_process(COMMAND ${command} ${io} RESULT_VARIABLE status)
  elseif(MODE STREQUAL "no-inputs")
    without_environment(prefix)
    set(arguments --help -v 42 "two words" "")
    find_program(host_sh sh)
    if(host_sh)
      execute_process(COMMAND ${prefix} ${host_sh} -c "exec \"$@\" <&-" sh
                              ${command} ${arguments}
                      ${io} RESULT_VARIABLE status)
    else()
      file(WRITE ${WORK_DIR}/empty "")
      execute_process(COMMAND ${prefix} ${command} ${arguments}
                      INPUT_FILE ${WORK_DIR}/empty ${io} RESULT_VARIABLE status)
    endif()
  else()
    message(FATAL_ERROR "unknown mode: ${MODE}")
  endif()
  set(${result} "${status}" PARENT_SCOPE)
endfunction()

# Fails with `reason`, after printing `text` as it is: a fatal message is
# reflowed.
function(fail reason text)
  message("${text}")
  message(FATAL_ERROR "${reason}")
endfunction()

function(check_exit_status status)
  if(status MATCHES "^[0-9]+$")
    set(reason "exit status ${status}")
  else()
    set(reason "could not run: ${status}")
  endif()
  if(NOT status STREQUAL "0")
    file(READ ${err_file} err)
    fail("${reason}" "standard error held:\n${err}")
  endif()
endfunction()

# One row per line, so that a wrong line end shows.
function(byte_rows label bytes result)
  string(REPLACE "0a " "0a\n" rows "${bytes}")
  if(rows STREQUAL "")
    set(rows "(no bytes)\n")
  endif()
  set(${result} "${label}:\n${rows}" PARENT_SCOPE)
endfunction()

function(check_output)
  expected_bytes(expected)
  file_bytes(${out_file} actual)
  if(NOT actual STREQUAL expected)
    byte_rows(expected "${expected}" expected_rows)
    byte_rows(actual "${actual}" actual_rows)
    fail("standard output differs from the golden lines"
         "${expected_rows}${actual_rows}")
  endif()
  string(LENGTH "${actual}" length)
  math(EXPR count "${length} / 3")
  message(STATUS "ok: ${count} bytes as expected, exit status 0")
endfunction()

# Whether /dev/full exists and opens for writing; `cmake -E true` writes
# nothing, so it succeeds exactly then.
function(have_full_device result)
  set(${result} FALSE PARENT_SCOPE)
  if(EXISTS /dev/full AND NOT IS_DIRECTORY /dev/full)
    execute_process(COMMAND ${CMAKE_COMMAND} -E true OUTPUT_FILE /dev/full
                    RESULT_VARIABLE status)
    if(status STREQUAL "0")
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# A write that fails must show in the exit status and on standard error.
function(check_full_output command)
  execute_process(COMMAND ${command} OUTPUT_FILE /dev/full
                  ERROR_FILE ${err_file} RESULT_VARIABLE status)
  file(READ ${err_file} err)
  if(status STREQUAL "0")
    fail("exit status 0 although standard output could not be written"
         "standard error held:\n${err}")
  endif()
  if(NOT err MATCHES "could not be written")
    fail("no message on standard error" "standard error held:\n${err}")
  endif()
  message(STATUS "ok: exit status ${status} and the message on standard error")
endfunction()

# Runs `command` with standard output a pipe whose reader is already gone,
# made through the host's sh and a named pipe: the FIFO is opened for reading
# and writing, then for writing, and the first descriptor closed, so that no
# reader is left before the demo starts and its first write fails every time.
# Its exit status must be 1, not death by SIGPIPE, with the message.
function(check_closed_pipe command)
  find_program(host_sh sh)
  find_program(host_mkfifo mkfifo)
  if(NOT host_sh OR NOT host_mkfifo)
    skip("no sh and mkfifo to make a pipe without a reader")
  endif()
  set(script [[fifo=$1; shift; mkfifo "$fifo" || exit 125
exec 3<>"$fifo" 4>"$fifo" 3<&-
rm -f "$fifo"
exec "$@" >&4 4>&-]])
  execute_process(COMMAND ${host_sh} -c "${script}" sh ${WORK_DIR}/fifo
                          ${command}
                  ERROR_FILE ${err_file} RESULT_VARIABLE status)
  file(READ ${err_file} err)
  if(status STREQUAL "125")
    fail("could not make the named pipe" "standard error held:\n${err}")
  endif()
  if(NOT status STREQUAL "1")
    fail("exit status '${status}', not 1, on a pipe without a reader"
         "standard error held:\n${err}")
  endif()
  if(NOT err MATCHES "could not be written")
    fail("no message on standard error" "standard error held:\n${err}")
  endif()
  message(STATUS "ok: exit status 1 and the message on standard error")
endfunction()

function(main)
  demo_command(command)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR})
  if(MODE STREQUAL "full-output")
    have_full_device(full)
    if(full)
      check_full_output("${command}")
    else()
      skip("no writable /dev/full on this host")
    endif()
    return()
  elseif(MODE STREQUAL "closed-pipe")
    check_closed_pipe("${command}")
    return()
  endif()
  run_demo("${command}" status)
  check_exit_status("${status}")
  check_output()
endfunction()

main()
