# Installs the project from its build tree into a scratch prefix, then
# configures, builds and runs tests/consumer against that installed copy only.
#
# Expects: BUILD_DIR, SOURCE_DIR, WORK_DIR, GENERATOR, CXX_COMPILER, and
# optionally CONFIG (the build's configuration), PLATFORM (a Visual Studio
# generator's -A), and TOOLCHAIN_FILE and EMULATOR (a ;-list) for a cross
# build.

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGV " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(config_args)
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
set(consumer_build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})
if(NOT EXISTS ${prefix}/include/linked_stack.hpp)
  message(FATAL_ERROR "the header was not installed")
endif()

set(configure_args -S ${SOURCE_DIR}/tests/consumer -B ${consumer_build}
    -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON)
if(PLATFORM)
  list(APPEND configure_args -A ${PLATFORM})
endif()
if(TOOLCHAIN_FILE)
  list(APPEND configure_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}
       -DCMAKE_FIND_ROOT_PATH=${prefix})
else()
  list(APPEND configure_args -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
run(${CMAKE_COMMAND} ${configure_args})
run(${CMAKE_COMMAND} --build ${consumer_build} ${config_args})

# A multi-configuration generator puts it in a directory of the configuration.
file(GLOB consumer_exe ${consumer_build}/consumer ${consumer_build}/consumer.exe
     ${consumer_build}/${CONFIG}/consumer ${consumer_build}/${CONFIG}/consumer.exe)
run(${EMULATOR} ${consumer_exe})
message(STATUS "consumer built and ran against ${prefix}")
