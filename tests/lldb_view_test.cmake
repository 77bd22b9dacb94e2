# SPDX-License-Identifier: BSL-1.0
# Runs lldb in batch mode on tests/gdb/printers_target.cpp's program with the
# LLDB formatters imported, and checks everything it prints from the first
# `frame variable` on against tests/lldb/expected.txt, exactly, except the
# address before a pointer's text, which differs between builds (as GDB's
# `set print address off` drops it).
#
# Expects: LLDB (empty if this machine has none: the test is then skipped),
# PROGRAM (empty if there is no clang++ to build it: skipped too), MODULE,
# COMMANDS, EXPECTED, WORK_DIR.
include(${CMAKE_CURRENT_LIST_DIR}/script_util.cmake)

# Glob characters in a directory name stand for themselves.
function(escape_glob out text)
  string(REGEX REPLACE "([][*?])" "[\\1]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Whether lldb's Python works with PYTHONPATH set to `path` (empty: as the
# environment has it).
function(python_works out path)
  set(env)
  if(path)
    set(env ${CMAKE_COMMAND} -E env "PYTHONPATH=${path}")
  endif()
  execute_process(
    COMMAND ${env} ${LLDB} --batch --no-lldbinit
            -o "script print('python-' + 'ready')"
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  string(FIND "${output}" "python-ready" at)
  if(status EQUAL 0 AND at GREATER -1)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Sets python_path to what PYTHONPATH needs for lldb's own Python module:
# nothing if it works as installed, else the folder `lldb -P` names, else a
# dist-packages or site-packages folder holding the module under the lib
# folders beside the lldb binary's real location (Debian 12's lldb 14 names
# a folder that does not exist). Sets python_missing, saying what was
# tried, if none works.
function(find_python_path)
  set(python_missing "" PARENT_SCOPE)
  python_works(ok "")
  if(ok)
    set(python_path "" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${LLDB} -P OUTPUT_VARIABLE named
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(candidates ${named})
  file(REAL_PATH "${LLDB}" real_lldb)
  cmake_path(GET real_lldb PARENT_PATH bin_dir)
  cmake_path(GET bin_dir PARENT_PATH prefix)
  escape_glob(prefix_pattern "${prefix}")
  file(GLOB found LIST_DIRECTORIES true
       "${prefix_pattern}/lib*/python3*/*-packages/lldb/embedded_interpreter.py")
  foreach(module_file IN LISTS found)
    cmake_path(GET module_file PARENT_PATH package)
    cmake_path(GET package PARENT_PATH folder)
    list(APPEND candidates "${folder}")
  endforeach()
  foreach(candidate IN LISTS candidates)
    python_works(ok "${candidate}")
    if(ok)
      set(python_path "${candidate}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  list(JOIN candidates ", " tried)
  if(NOT candidates)
    set(tried "no folder found")
  endif()
  missing_tool("lldb's Python module (tried as installed and PYTHONPATH=${tried})"
               python3-lldb-14 reason)
  set(python_missing "${reason}" PARENT_SCOPE)
endfunction()

# Runs the commands; sets `checked` to the part of the transcript compared.
function(run_lldb python_path)
  set(env)
  if(python_path)
    set(env ${CMAKE_COMMAND} -E env "PYTHONPATH=${python_path}")
  endif()
  file(MAKE_DIRECTORY "${WORK_DIR}")
  set(transcript "${WORK_DIR}/lldb_output.txt")
  execute_process(
    COMMAND ${env} ${LLDB} --batch --no-lldbinit
            -o "command script import \"${MODULE}\"" -s "${COMMANDS}"
            "${PROGRAM}"
    OUTPUT_FILE "${transcript}" ERROR_VARIABLE errors RESULT_VARIABLE status)
  file(READ "${transcript}" all)
  string(FIND "${all}" "(lldb) frame variable" start)
  set(checked "")
  if(start GREATER -1)
    string(SUBSTRING "${all}" ${start} -1 checked)
  endif()
  string(REGEX REPLACE "0x[0-9a-f]+ \"" "\"" checked "${checked}")
  string(STRIP "${checked}" checked)
  set(checked "${checked}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
  set(all "${all}\nerrors:\n${errors}" PARENT_SCOPE)
endfunction()

function(main)
  if(NOT LLDB)
    skip_missing(lldb lldb)
  endif()
  if(NOT PROGRAM)
    skip_missing(clang++ clang)
  endif()
  find_python_path()
  if(python_missing)
    skip("${python_missing}")
  endif()
  run_lldb("${python_path}")
  file(READ "${EXPECTED}" expected)
  string(STRIP "${expected}" expected)
  if(NOT status EQUAL 0 OR NOT checked STREQUAL expected)
    message("printed:\n${checked}\nexpected:\n${expected}\n"
            "whole output:\n${all}")
    message(FATAL_ERROR "lldb (status ${status}) printed other values")
  endif()
  if(python_path)
    message(STATUS "lldb's Python module from PYTHONPATH=${python_path}")
  endif()
  message(STATUS "lldb printed the expected values")
endfunction()

main()
