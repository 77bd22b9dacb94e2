# SPDX-License-Identifier: BSL-1.0
# Keeps the README honest. Needs only CMake.
#
# usage: cmake -DMODE=presets -DREADME=... -DPRESETS=... -DPACKAGES=...
#              -P readme_test.cmake
#          every workflow preset has exactly one row in the README's preset
#          table, and every row names a workflow preset; each row's last
#          column names the package lists of PACKAGES (.ci/packages) whose
#          "Workflows:" line names its workflow, with their packages; every
#          workflow preset and its configure preset has a displayName; each
#          workflow preset this host can configure has one install line,
#          "apt-get install -y $(.ci/package-names build LIST...)  # NAME...",
#          whose lists are those its row names
#        cmake -DMODE=options -DREADME=... -DLISTS=... -P readme_test.cmake
#          every option() of LISTS (the top CMakeLists.txt) has exactly one
#          row in the README's options table, and every row names one
#        cmake -DMODE=warnings -DREADME=... -DLISTS=... -P readme_test.cmake
#          the README's table of clang's -Wno- exclusions names exactly the
#          -Wno- flags of clang_strict_flags in LISTS (tests/strict)
#        cmake -DMODE=extract -DREADME=... -DSOURCE=... -DEXPECTED=...
#              -P readme_test.cmake
#          writes the README's first ```cpp block to SOURCE and the fenced
#          block after it (the output it shows) to EXPECTED
#        cmake -DMODE=example -DEXPECTED=... -DPROGRAM=... [-DEMULATOR=...]
#              -P readme_test.cmake
#          runs the example, which must exit 0 and write EXPECTED
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/presets.cmake)

# The table rows "| `cmake --workflow --preset NAME` | ... | PACKAGES |": the
# workflow names, and beside each its last column.
function(table_rows names packages)
  file(READ "${README}" text)
  set(row_start "\n\\| `cmake --workflow --preset ")
  string(REGEX MATCHALL "${row_start}[^\n]*" rows "${text}")
  set(found_names)
  set(found_packages)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "${row_start}([^`\n]+)` \\|.*" "\\1" name "${row}")
    string(REGEX REPLACE ".*\\| ([^|]*[^ |]) *\\|$" "\\1" cell "${row}")
    list(APPEND found_names "${name}")
    list(APPEND found_packages "${cell}")
  endforeach()
  set(${names} "${found_names}" PARENT_SCOPE)
  set(${packages} "${found_packages}" PARENT_SCOPE)
endfunction()

# The Debian packages of a package list, as .ci/package-names prints them,
# and the workflows its "# Workflows:" line names.
function(read_package_list file packages workflows)
  file(STRINGS "${file}" lines)
  set(found_packages)
  set(found_workflows)
  foreach(line IN LISTS lines)
    if(line MATCHES "^# Workflows: (.*)$")
      separate_arguments(found_workflows UNIX_COMMAND "${CMAKE_MATCH_1}")
    endif()
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND found_packages "${line}")
    endif()
  endforeach()
  set(${packages} "${found_packages}" PARENT_SCOPE)
  set(${workflows} "${found_workflows}" PARENT_SCOPE)
endfunction()

# What the README's package column must say for `workflow`: each list that
# names it, in file name order, with its packages; "—" for none.
function(expected_packages workflow result)
  file(GLOB lists RELATIVE "${PACKAGES}" "${PACKAGES}/*.txt")
  list(SORT lists)
  set(cells)
  foreach(list_file IN LISTS lists)
    read_package_list("${PACKAGES}/${list_file}" packages workflows)
    if(workflow IN_LIST workflows)
      list(JOIN packages ", " packages)
      list(APPEND cells "`${list_file}` (${packages})")
    endif()
  endforeach()
  if(cells)
    list(JOIN cells ", " cells)
  else()
    set(cells "—")
  endif()
  set(${result} "${cells}" PARENT_SCOPE)
endfunction()

# The preset of `kind` (configurePresets, workflowPresets) named `name`
# lacks a displayName: appended to `problems`.
function(check_display_name json kind name problems)
  string(JSON count LENGTH "${json}" ${kind})
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON preset GET "${json}" ${kind} ${i} name)
    if(preset STREQUAL name)
      string(JSON shown ERROR_VARIABLE none GET "${json}" ${kind} ${i}
             displayName)
      if(none OR shown STREQUAL "")
        set(${problems} "${${problems}}\n  ${kind} ${name}: no displayName"
            PARENT_SCOPE)
      endif()
      return()
    endif()
  endforeach()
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

# The lists of `cell` (a row's last column, as expected_packages writes it),
# after build, space-separated: the arguments of its install line.
function(install_lists cell result)
  string(REGEX MATCHALL "`[^`]+\\.txt`" lists "${cell}")
  list(TRANSFORM lists REPLACE "^`(.*)\\.txt`$" "\\1")
  list(PREPEND lists build)
  list(JOIN lists " " lists)
  set(${result} "${lists}" PARENT_SCOPE)
endfunction()

# Appends to `found_problems` where the README's install lines ("apt-get install
# -y $(.ci/package-names LIST...)  # WORKFLOW...") do not give each workflow
# this host can configure exactly one line with the lists its row names.
function(check_install_lines workflows configures found_problems)
  file(READ "${README}" text)
  set(line_re "\napt-get install -y \\$\\(\\.ci/package-names ([a-z0-9 -]+)\\) *# ([^\n]+)")
  string(REGEX MATCHALL "${line_re}" lines "${text}")
  set(found)
  set(errors "${${found_problems}}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "${line_re}" "\\1" lists "${line}")
    string(REGEX REPLACE "${line_re}" "\\2" named "${line}")
    string(STRIP "${lists}" lists)
    string(REPLACE "," " " named "${named}")
    separate_arguments(named UNIX_COMMAND "${named}")
    foreach(name IN LISTS named)
      list(APPEND found "${name}")
      expected_packages("${name}" cell)
      install_lists("${cell}" expected)
      if(NOT lists STREQUAL expected)
        string(APPEND errors "\n  install line for ${name}: '${lists}', "
                             "where its row gives '${expected}'")
      endif()
    endforeach()
  endforeach()
  file(READ "${PRESETS}" json)
  foreach(name configure IN ZIP_LISTS workflows configures)
    occurrences(found "${name}" n)
    configure_condition("${json}" "${configure}" conditional)
    if(NOT conditional AND NOT n EQUAL 1)
      string(APPEND errors "\n  workflow ${name}: ${n} install lines")
    endif()
  endforeach()
  set(${found_problems} "${errors}" PARENT_SCOPE)
endfunction()

# Whether the configure preset `name` has a condition (and so is configured
# only on some hosts, as the Visual Studio preset on Windows).
function(configure_condition json name result)
  string(JSON count LENGTH "${json}" configurePresets)
  math(EXPR last "${count} - 1")
  set(${result} OFF PARENT_SCOPE)
  foreach(i RANGE ${last})
    string(JSON preset GET "${json}" configurePresets ${i} name)
    if(preset STREQUAL name)
      string(JSON condition ERROR_VARIABLE none GET "${json}" configurePresets
             ${i} condition)
      if(NOT none)
        set(${result} ON PARENT_SCOPE)
      endif()
    endif()
  endforeach()
endfunction()

function(check_preset_table)
  workflow_presets("${PRESETS}" workflows configures)
  file(READ "${PRESETS}" json)
  table_rows(rows row_packages)
  set(problems)
  foreach(name configure IN ZIP_LISTS workflows configures)
    occurrences(rows "${name}" n)
    if(NOT n EQUAL 1)
      string(APPEND problems "\n  workflow ${name}: ${n} rows")
    endif()
    check_display_name("${json}" workflowPresets "${name}" problems)
    check_display_name("${json}" configurePresets "${configure}" problems)
  endforeach()
  foreach(name cell IN ZIP_LISTS rows row_packages)
    if(NOT name IN_LIST workflows)
      string(APPEND problems "\n  row ${name}: no such workflow preset")
    endif()
    expected_packages("${name}" packages)
    if(NOT cell STREQUAL packages)
      string(APPEND problems "\n  row ${name}: packages '${cell}', where "
                             "${PACKAGES} gives '${packages}'")
    endif()
  endforeach()
  file(GLOB lists "${PACKAGES}/*.txt")
  foreach(list_file IN LISTS lists)
    read_package_list("${list_file}" packages named)
    foreach(name IN LISTS named)
      if(NOT name IN_LIST workflows)
        string(APPEND problems "\n  ${list_file}: no workflow preset ${name}")
      endif()
    endforeach()
  endforeach()
  check_install_lines("${workflows}" "${configures}" problems)
  if(problems)
    message(FATAL_ERROR "README's preset table and ${PRESETS} differ:"
                        "${problems}")
  endif()
  list(LENGTH rows count)
  message(STATUS "ok: ${count} rows, one for each workflow preset, with its "
                 "packages")
endfunction()

# The names of the options LISTS declares with option().
function(declared_options result)
  file(READ "${LISTS}" text)
  string(REGEX MATCHALL "\noption\\(([A-Z0-9_]+)" found "${text}")
  list(TRANSFORM found REPLACE "\noption\\(" "")
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

function(check_options_table)
  declared_options(options)
  file(READ "${README}" text)
  string(REGEX MATCHALL "\n *\\| `LINKED_STACK_[A-Z0-9_]+` \\|" rows "${text}")
  list(TRANSFORM rows REPLACE "^\n *\\| `([A-Z0-9_]+)` \\|$" "\\1")
  set(problems)
  foreach(name IN LISTS options)
    occurrences(rows "${name}" n)
    if(NOT n EQUAL 1)
      string(APPEND problems "\n  option ${name}: ${n} rows")
    endif()
  endforeach()
  foreach(name IN LISTS rows)
    if(NOT name IN_LIST options)
      string(APPEND problems "\n  row ${name}: no such option")
    endif()
  endforeach()
  if(problems)
    message(FATAL_ERROR "README's options table and ${LISTS} differ:"
                        "${problems}")
  endif()
  list(LENGTH rows count)
  message(STATUS "ok: ${count} rows, one for each option")
endfunction()

# The -Wno- flags of the set(clang_strict_flags ...) command of LISTS.
function(clang_exclusions result)
  file(READ "${LISTS}" text)
  if(NOT text MATCHES "\nset\\(clang_strict_flags([^)]*)\\)")
    message(FATAL_ERROR "${LISTS} sets no clang_strict_flags")
  endif()
  string(REGEX MATCHALL "-Wno-[a-z0-9+-]+" flags "${CMAKE_MATCH_1}")
  list(SORT flags)
  set(${result} "${flags}" PARENT_SCOPE)
endfunction()

function(check_warning_exclusions)
  clang_exclusions(flags)
  file(READ "${README}" text)
  string(REGEX MATCHALL "\n *\\| `-Wno-[a-z0-9+-]+` \\|" rows "${text}")
  list(TRANSFORM rows REPLACE "^\n *\\| `(-Wno-[a-z0-9+-]+)` \\|$" "\\1")
  list(SORT rows)
  if(NOT rows STREQUAL flags)
    message(FATAL_ERROR "README's -Wno- table names '${rows}', where "
                        "${LISTS} excludes '${flags}'")
  endif()
  list(LENGTH rows count)
  message(STATUS "ok: ${count} rows, one for each -Wno- exclusion")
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
elseif(MODE STREQUAL "options")
  check_options_table()
elseif(MODE STREQUAL "warnings")
  check_warning_exclusions()
elseif(MODE STREQUAL "extract")
  extract_example()
elseif(MODE STREQUAL "example")
  check_example()
else()
  message(FATAL_ERROR "unknown mode: ${MODE}")
endif()
