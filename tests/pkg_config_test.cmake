# Installs the project into a scratch prefix, moves the installed tree
# elsewhere, and compiles and runs tests/consumer/main.cpp with only the flags
# pkg-config gives for the moved copy: the .pc file must follow its tree.
#
# Expects: BUILD_DIR, SOURCE_DIR, WORK_DIR, CXX_COMPILER, and PKG_CONFIG (the
# program; empty if this machine has none, and the test is then skipped).
include(${CMAKE_CURRENT_LIST_DIR}/script_util.cmake)

if(NOT PKG_CONFIG)
  skip("no pkg-config on this machine")
endif()

set(installed ${WORK_DIR}/installed)
set(moved ${WORK_DIR}/moved)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${installed})
file(RENAME ${installed} ${moved})

set(ENV{PKG_CONFIG_PATH} ${moved}/share/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags linked_stack
                OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "pkg-config --cflags linked_stack: ${cflags}")
if(NOT cflags MATCHES "^-I${moved}/")
  message(FATAL_ERROR "the flags do not point into the moved copy ${moved}")
endif()

separate_arguments(cflags UNIX_COMMAND "${cflags}")
run(${CXX_COMPILER} -std=c++17 ${cflags} ${SOURCE_DIR}/tests/consumer/main.cpp
    -o ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer)
message(STATUS "consumer built with pkg-config's flags and ran")
