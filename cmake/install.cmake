# What leaves the tree, by install component (one Debian package each,
# cmake/packaging.cmake):
#   provider   gm_neb_client
#   plugin     the diagsweep module, and the command-line host with its
#              message catalog to load it
#   libs       libzun_cp.so.1
#   framework  libzun_framework.so.1, the framework services stand-in
#   dev        headers, libzun_cp.a and the .so link, pkg-config and CMake
#              files, the examples
#   tools      the agent simulator and the stand-in installation
# Both architectures install side by side: everything that differs between
# them lies under the multiarch library directory, and what lies elsewhere
# in a package of both (headers, examples, documents) is the same bytes.
# Nothing installed refers to the source or build tree: no RPATH, and the
# CMake files find the prefix from where they lie.
set(ZUN_ARCH_DIR ${CMAKE_INSTALL_LIBDIR}/zun)
set(ZUN_PLUGIN_DIR ${ZUN_ARCH_DIR}/plugins)
set(ZUN_DATA_DIR ${CMAKE_INSTALL_DATADIR}/zun)
set(ZUN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZunCp)
set(ZUN_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS gm_neb_client RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT provider)

install(TARGETS diagsweep LIBRARY DESTINATION ${ZUN_PLUGIN_DIR} COMPONENT plugin)
# The host reads its catalog from "messages" beside its executable; both
# are of one architecture, as the module it loads is.
install(TARGETS cli_host RUNTIME DESTINATION ${ZUN_ARCH_DIR} COMPONENT plugin)
install(FILES tools/cli_host/messages/wexdiagsweepErr.xml
  DESTINATION ${ZUN_ARCH_DIR}/messages COMPONENT plugin)

install(TARGETS zun_cp_shared
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libs NAMELINK_COMPONENT dev)
# Providers do not link the framework library themselves: no link to it.
install(TARGETS zun_framework_shared
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT framework NAMELINK_SKIP)
install(FILES ${zun_cp_archive} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${zun_cp_headers}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zun COMPONENT dev)
install(FILES examples/example_provider.c examples/CMakeLists.txt
  DESTINATION ${ZUN_DATA_DIR}/examples COMPONENT dev)

install(TARGETS agent_sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
# The stand-in installation as it lies (make_install.sh DIR lays it out).
install(DIRECTORY platform/installation/ DESTINATION ${ZUN_DATA_DIR}/installation
  USE_SOURCE_PERMISSIONS COMPONENT tools)

# pkg-config: installed where it was configured for (a system's /usr), it
# names plain paths; installed anywhere else (cmake --install --prefix), it
# finds the prefix from where it lies.  Outside the system's directories
# the linker is told where libzun_framework.so.1, which libzun_cp.so.1
# needs, lies (the system's own are searched anyway).
file(RELATIVE_PATH ZUN_PC_TO_PREFIX /${ZUN_PC_DIR} /)
file(RELATIVE_PATH ZUN_CMAKE_TO_PREFIX /${ZUN_CMAKE_DIR} /)
string(REGEX REPLACE "/$" "" ZUN_PC_TO_PREFIX "${ZUN_PC_TO_PREFIX}")
string(REGEX REPLACE "/$" "" ZUN_CMAKE_TO_PREFIX "${ZUN_CMAKE_TO_PREFIX}")
set(ZUN_PC_DL "")
if(CMAKE_DL_LIBS)
  set(ZUN_PC_DL "-l${CMAKE_DL_LIBS}")
endif()
set(ZUN_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
set(ZUN_PC_LINK_DIRS " -Wl,-rpath-link,\${libdir}")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(ZUN_PC_LINK_DIRS "")
endif()
configure_file(packaging/zun-cp.pc.in pc/plain/zun-cp.pc @ONLY)
set(ZUN_PC_PREFIX "\${pcfiledir}/${ZUN_PC_TO_PREFIX}")
set(ZUN_PC_LINK_DIRS " -Wl,-rpath-link,\${libdir}")
configure_file(packaging/zun-cp.pc.in pc/relocatable/zun-cp.pc @ONLY)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"${CMAKE_INSTALL_PREFIX}\")
    set(zun_pc_form plain)
  else()
    set(zun_pc_form relocatable)
  endif()
  file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/pc/\${zun_pc_form}/zun-cp.pc\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ZUN_PC_DIR}\")" COMPONENT dev)

configure_file(packaging/ZunCpConfig.cmake.in ZunCpConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
# The version file also refuses a package of the other word size.
write_basic_package_version_file(ZunCpConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZunCpConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/ZunCpConfigVersion.cmake
  DESTINATION ${ZUN_CMAKE_DIR} COMPONENT dev)
