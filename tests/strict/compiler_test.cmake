# SPDX-License-Identifier: BSL-1.0
# Builds one source with a compiler this build does not otherwise use, and
# checks the result. Needs only CMake and the compiler.
#
# usage: cmake -DMODE=... -DCOMPILER=... -DCOMPILER_NAME=...
#              -DCOMPILER_PACKAGE=... -DSOURCE=... -DINCLUDE=...
#              -DFLAGS=... -DWORK_DIR=... [-DGOLDEN=...] [-DARGUMENT=...]
#              [-DMESSAGE=...] -P compiler_test.cmake
#   MODE      compile: the source compiles (-c) with FLAGS;
#             run: it builds, exits 0 and writes GOLDEN's bytes (if given);
#             abort: it builds, and run with ARGUMENT writes MESSAGE and a
#             line end, and nothing else, to standard error and ends in
#             SIGABRT
#   COMPILER  the compiler, or empty where this host has none: skipped,
#             naming COMPILER_NAME (the program looked for) and the package
#             list that installs COMPILER_PACKAGE (its Debian package)
#   INCLUDE   the directory of the header, given as a plain -I, as a user
#             who copies it or adds it as a subdirectory gives it
#   WORK_DIR  scratch directory for this case; left behind for inspection
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_util.cmake)

set(program ${WORK_DIR}/program)
set(out_file ${WORK_DIR}/out)
set(err_file ${WORK_DIR}/err)

# Fails with `reason`, after printing `text` as it is.
function(fail reason text)
  message("${text}")
  message(FATAL_ERROR "${reason}")
endfunction()

# Compiles SOURCE with FLAGS and `extra` (-c, or -o program); prints the
# command line, so that the log shows what was checked.
function(build extra)
  set(command ${COMPILER} ${FLAGS} -I${INCLUDE} ${extra} ${SOURCE})
  list(JOIN command " " shown)
  message(STATUS "${shown}")
  execute_process(COMMAND ${command} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT status STREQUAL "0")
    fail("the compiler failed (${status})" "${out}")
  endif()
  if(NOT out STREQUAL "")
    fail("the compiler reported something" "${out}")
  endif()
endfunction()

function(run_program)
  execute_process(COMMAND ${program} ${ARGUMENT} OUTPUT_FILE ${out_file}
                  ERROR_FILE ${err_file} RESULT_VARIABLE status)
  file(READ ${out_file} out)
  file(READ ${err_file} err)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(check_run)
  run_program()
  if(NOT status STREQUAL "0")
    fail("exit status ${status}" "standard error held:\n${err}")
  endif()
  if(GOLDEN)
    file(READ ${GOLDEN} expected)
    if(NOT out STREQUAL expected)
      fail("standard output differs from ${GOLDEN}" "it held:\n${out}")
    endif()
  endif()
  message(STATUS "ok: exit status 0\n${out}")
endfunction()

# execute_process names a child ended by a signal in words: SIGABRT is
# "Subprocess aborted". Windows has no signals: abort() exits with status 3.
function(check_abort)
  run_program()
  if(CMAKE_HOST_WIN32)
    set(aborted 3)
  else()
    set(aborted "Subprocess aborted")
  endif()
  if(NOT status STREQUAL aborted)
    fail("ended with \"${status}\", not std::abort()'s \"${aborted}\""
         "standard output held:\n${out}standard error held:\n${err}")
  endif()
  if(NOT err STREQUAL "${MESSAGE}\n")
    fail("standard error is not the one line expected"
         "expected:\n${MESSAGE}\nstandard error held:\n${err}")
  endif()
  message(STATUS "ok: SIGABRT, with \"${MESSAGE}\" on standard error")
endfunction()

function(main)
  if(NOT COMPILER)
    skip_missing("${COMPILER_NAME}" "${COMPILER_PACKAGE}")
  endif()
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR})
  if(MODE STREQUAL "compile")
    build("-c;-o;${program}.o")
  elseif(MODE STREQUAL "run")
    build("-o;${program}")
    check_run()
  elseif(MODE STREQUAL "abort")
    build("-o;${program}")
    check_abort()
  else()
    message(FATAL_ERROR "unknown mode: ${MODE}")
  endif()
endfunction()

main()
