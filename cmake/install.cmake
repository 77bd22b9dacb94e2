# SPDX-License-Identifier: BSL-1.0
# What `cmake --install` puts under the prefix: the header, the CMake package,
# a pkg-config file, the debugger views (GDB, LLDB, Visual Studio) and the
# licence; the demo only with LINKED_STACK_INSTALL_DEMO. Everything but the
# demo is architecture-independent, so it goes under DATADIR.
include(CMakePackageConfigHelpers)

# The include directory is also recorded plainly, for consumers whose CMake
# predates file sets (3.23) and so ignores the exported one. A CMake without
# file sets installs the same headers to the same place as files.
if(CMAKE_VERSION VERSION_LESS 3.23)
  install(TARGETS linked_stack EXPORT linked_stack_targets
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${linked_stack_headers}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
else()
  install(TARGETS linked_stack EXPORT linked_stack_targets FILE_SET HEADERS
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
if(LINKED_STACK_INSTALL_DEMO)
  install(TARGETS linked_stack_demo
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The CMake package, for find_package.
set(config_dir ${CMAKE_INSTALL_DATADIR}/cmake/linked_stack)
install(EXPORT linked_stack_targets NAMESPACE linked_stack::
        DESTINATION ${config_dir})
configure_package_config_file(
  cmake/linked_stackConfig.cmake.in
  ${PROJECT_BINARY_DIR}/linked_stackConfig.cmake
  INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/linked_stackConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/linked_stackConfig.cmake
              ${PROJECT_BINARY_DIR}/linked_stackConfigVersion.cmake
        DESTINATION ${config_dir})

# pkg-config. The file finds the prefix from its own directory (pkg-config's
# ${pcfiledir}), so a copy installed or moved anywhere still works; only an
# absolute DATADIR pins it to the configured prefix.
set(pkgconfig_dir ${CMAKE_INSTALL_DATADIR}/pkgconfig)
if(IS_ABSOLUTE ${pkgconfig_dir})
  set(pc_prefix ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH pc_prefix /${pkgconfig_dir} /)
  string(REGEX REPLACE "/$" "" pc_prefix ${pc_prefix})
  set(pc_prefix "\${pcfiledir}/${pc_prefix}")
endif()
if(IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(pc_includedir ${CMAKE_INSTALL_INCLUDEDIR})
else()
  set(pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(cmake/linked_stack.pc.in ${PROJECT_BINARY_DIR}/linked_stack.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/linked_stack.pc
        DESTINATION ${pkgconfig_dir})

# The debugger views; docs/debuggers.md says how to load them.
install(FILES gdb/linked_stack_printers.py
        DESTINATION ${CMAKE_INSTALL_DATADIR}/linked_stack/gdb)
install(FILES lldb/linked_stack_lldb.py
        DESTINATION ${CMAKE_INSTALL_DATADIR}/linked_stack/lldb)
set(natvis_dir ${CMAKE_INSTALL_DATADIR}/linked_stack/natvis)
install(FILES natvis/linked_stack.natvis DESTINATION ${natvis_dir})
# The installed package hands the installed view on to the programs built for
# Windows with the header, as the build tree hands on its own.
if(IS_ABSOLUTE ${natvis_dir})
  set(installed_natvis ${natvis_dir}/linked_stack.natvis)
else()
  set(installed_natvis $<INSTALL_PREFIX>/${natvis_dir}/linked_stack.natvis)
endif()
target_sources(linked_stack INTERFACE
               $<INSTALL_INTERFACE:$<$<PLATFORM_ID:Windows>:${installed_natvis}>>)

# The licence, which every copy must carry.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
