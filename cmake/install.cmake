# What leaves the tree, by Debian package (component):
#   provider  gm_neb_client
#   plugin    the diagsweep module, and the command-line host with its
#             message catalog to load it
#   libs      libzun_cp.so.1
#   dev       headers, libzun_cp.a and .so link, pkg-config and CMake files,
#             the agent simulator, the stand-in installation, the examples
# Nothing installed refers to the source or build tree: no RPATH, and the
# pkg-config and CMake files find the prefix from where they lie.
set(ZUN_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/zun/plugins)
set(ZUN_TOOL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/zun)
set(ZUN_DATA_DIR ${CMAKE_INSTALL_DATADIR}/zun)
set(ZUN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZunCp)
set(ZUN_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS gm_neb_client RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT provider)

install(TARGETS diagsweep LIBRARY DESTINATION ${ZUN_PLUGIN_DIR} COMPONENT plugin)
# The host reads its catalog from "messages" beside its executable.
install(TARGETS cli_host RUNTIME DESTINATION ${ZUN_TOOL_DIR} COMPONENT plugin)
install(FILES tools/cli_host/messages/wexdiagsweepErr.xml
  DESTINATION ${ZUN_TOOL_DIR}/messages COMPONENT plugin)

install(TARGETS zun_cp_shared
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libs NAMELINK_COMPONENT dev)
install(FILES ${zun_cp_archive} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${zun_cp_headers}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zun COMPONENT dev)
install(TARGETS agent_sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)
# The stand-in installation as it lies (make_install.sh DIR lays it out).
install(DIRECTORY platform/installation/ DESTINATION ${ZUN_DATA_DIR}/installation
  USE_SOURCE_PERMISSIONS COMPONENT dev)
install(FILES examples/example_provider.c examples/CMakeLists.txt
  DESTINATION ${ZUN_DATA_DIR}/examples COMPONENT dev)

# pkg-config and CMake package, relative to their own folder.
file(RELATIVE_PATH ZUN_PC_TO_PREFIX /${ZUN_PC_DIR} /)
file(RELATIVE_PATH ZUN_CMAKE_TO_PREFIX /${ZUN_CMAKE_DIR} /)
string(REGEX REPLACE "/$" "" ZUN_PC_TO_PREFIX "${ZUN_PC_TO_PREFIX}")
string(REGEX REPLACE "/$" "" ZUN_CMAKE_TO_PREFIX "${ZUN_CMAKE_TO_PREFIX}")
set(ZUN_PC_DL "")
if(CMAKE_DL_LIBS)
  set(ZUN_PC_DL "-l${CMAKE_DL_LIBS}")
endif()
configure_file(packaging/zun-cp.pc.in zun-cp.pc @ONLY)
configure_file(packaging/ZunCpConfig.cmake.in ZunCpConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
# The version file also refuses a package of the other word size.
write_basic_package_version_file(ZunCpConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zun-cp.pc DESTINATION ${ZUN_PC_DIR} COMPONENT dev)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZunCpConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/ZunCpConfigVersion.cmake
  DESTINATION ${ZUN_CMAKE_DIR} COMPONENT dev)
