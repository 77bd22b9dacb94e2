# SPDX-License-Identifier: BSL-1.0
# Reads the workflow presets of a CMakePresets.json; shared by the README's
# preset table test and by .ci/workflows.cmake.

# workflow_presets(json names configures): the names of the workflow presets
# in the file's order, and beside each the configure preset of its first
# step (a workflow's first step is always its configure step).
function(workflow_presets json names configures)
  file(READ "${json}" text)
  string(JSON count ERROR_VARIABLE none LENGTH "${text}" workflowPresets)
  set(found_names)
  set(found_configures)
  if(none)
    set(count 0)
  endif()
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON name GET "${text}" workflowPresets ${i} name)
      string(JSON configure GET "${text}" workflowPresets ${i} steps 0 name)
      list(APPEND found_names "${name}")
      list(APPEND found_configures "${configure}")
    endforeach()
  endif()
  set(${names} "${found_names}" PARENT_SCOPE)
  set(${configures} "${found_configures}" PARENT_SCOPE)
endfunction()
