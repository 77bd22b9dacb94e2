# SPDX-License-Identifier: BSL-1.0
# The failure paths are out of line and cold: at -O2, g++ and clang++ put the
# function that throws for a failed precondition in the .text.unlikely
# section, away from the code that runs, as the header's cold attribute asks.
#
# Expects: CXX_COMPILER (g++ or clang++, for an ELF target), SOURCE_DIR.
execute_process(
  COMMAND "${CXX_COMPILER}" -std=c++17 -O2 -S -o - "-I${SOURCE_DIR}"
          "${SOURCE_DIR}/tests/cold_path.cpp"
  OUTPUT_VARIABLE assembly COMMAND_ERROR_IS_FATAL ANY)
set(failure "_ZN12linked_stack6detail4failISt12out_of_rangeEEvPKc")
if(NOT assembly MATCHES "\\.section[ \t]+\\.text\\.unlikely\\.${failure},")
  message(FATAL_ERROR "${failure} is not in .text.unlikely: the failure path "
                      "lost its cold attribute")
endif()
message(STATUS "${failure} is in .text.unlikely")
