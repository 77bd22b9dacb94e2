# SPDX-License-Identifier: BSL-1.0
# Cross-compiles for 32-bit x86 Windows with clang++ over the mingw-w64
# headers and libraries, linked as g++ links, and runs what it builds under
# wine: everything but the compiler as cmake/mingw-w64-i686.cmake sets it.
#
# Clang has no C++ runtime of its own for this target: it takes libstdc++,
# libgcc and winpthread from Debian's g++-mingw-w64-i686 (posix thread
# model), whose folders the g++ itself names, so no version is written here.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-i686.cmake)
set(mingw_gxx ${CMAKE_CXX_COMPILER})

# libstdc++'s include folders: those in g++'s own search list with a `c++`
# folder in their path, in g++'s order.
function(libstdcxx_include_dirs out)
  execute_process(COMMAND ${mingw_gxx} -v -E -x c++ -
                  INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE listing
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${mingw_gxx} did not list its include folders: "
                        "is g++-mingw-w64-i686 installed?\n${listing}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(dirs)
  set(in_list FALSE)
  foreach(line IN LISTS lines)
    if(line STREQUAL "#include <...> search starts here:")
      set(in_list TRUE)
    elseif(line STREQUAL "End of search list.")
      break()
    elseif(in_list)
      string(STRIP "${line}" dir)
      cmake_path(NORMAL_PATH dir)
      string(FIND "${dir}/" "/c++/" at)
      if(at GREATER -1)
        list(APPEND dirs "${dir}")
      endif()
    endif()
  endforeach()
  if(NOT dirs)
    message(FATAL_ERROR "${mingw_gxx} lists no libstdc++ include folder")
  endif()
  set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

# The folder of g++'s libgcc.a, which holds libstdc++.a and libgcc_eh.a too.
function(gcc_library_dir out)
  execute_process(COMMAND ${mingw_gxx} -print-libgcc-file-name
                  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT EXISTS "${libgcc}")
    message(FATAL_ERROR "${mingw_gxx} names no libgcc.a")
  endif()
  cmake_path(GET libgcc PARENT_PATH dir)
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
# The mingw-w64 headers and import libraries; without it clang also searches
# the host's /usr/include.
set(CMAKE_SYSROOT /usr/${triple})

# Only libstdc++'s folders: clang's own C++ defaults for this target are
# folders that do not exist, some of them relative to the working directory.
libstdcxx_include_dirs(libstdcxx_dirs)
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${libstdcxx_dirs})

# The mingw binutils' linker, as g++ links. Linked by lld, an exception
# thrown through libstdc++'s own frames (a std::pmr upstream resource's
# bad_alloc, say) ends the program, though one thrown through the program's
# own frames is caught.
find_program(MINGW_LD_EXECUTABLE ${triple}-ld REQUIRED)
gcc_library_dir(gcc_lib_dir)
# -B: g++'s crtbegin.o and crtend.o, which register the DWARF unwind tables
# (the sysroot's are empty stand-ins: with them every throw terminates).
# Links see the compile flags too, where -nostdinc++ has nothing to do.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
       " \"-fuse-ld=${MINGW_LD_EXECUTABLE}\" \"-B${gcc_lib_dir}\""
       " \"-L${gcc_lib_dir}\" -Wno-unused-command-line-argument")
# libstdc++ of the posix thread model needs winpthread, which in turn needs
# libgcc: one group resolves them in any order. A cache entry, set before the
# platform's own: a plain variable would be dropped by the platform's cache
# entry in a project whose policies predate CMake 3.21 (CMP0126).
set(CMAKE_CXX_STANDARD_LIBRARIES
    "-Wl,--start-group -lstdc++ -lgcc -lgcc_eh -lwinpthread -Wl,--end-group"
    CACHE STRING "The libraries every C++ program links")
