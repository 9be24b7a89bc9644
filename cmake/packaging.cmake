# Debian packages from one build (cpack -G DEB in the build directory):
# gm-neb-client, diagsweep, libzun-cp1 and libzun-cp-dev, for the build's
# architecture (i386 from the -m32 build).  Configure with
# -DCMAKE_INSTALL_PREFIX=/usr so that the libraries land in the multiarch
# directory.
set(ZUN_DEB_REVISION 1)
set(ZUN_DEB_VERSION ${PROJECT_VERSION}-${ZUN_DEB_REVISION})
set(ZUN_DEB_MAINTAINER "Replica monitor team <replica-monitor@example.invalid>")
# component | package | summary | description (lines of at most 79)
set(zun_deb_packages
  "provider|gm-neb-client|replica monitoring data provider for the monitoring agent|gm_neb_client serves the agent's requests for the replica groups Epoch,\nEpoch_All and Packet_References from the collection commands of a\nreplicated version-control installation."
  "plugin|diagsweep|diagnostics collection plug-in for the command-line host|The diagsweep module adds one command to the command-line host: it gathers\ndiagnostic data from an installation, locally or through the remote\ncollection client.  With the host stand-in and its message catalog."
  "libs|libzun-cp1|provider client library (cp_ interface)|libzun_cp.so.1 lets a data provider connect to the monitoring agent,\nregister attribute groups, answer data and task requests, send events and\nread its configuration."
  "dev|libzun-cp-dev|provider client library (cp_ interface), development files|Headers, the static library, pkg-config and CMake package files for building\na provider on libzun_cp, with the agent simulator, a stand-in installation\nand an example provider.")

foreach(entry ${zun_deb_packages})
  zun_table_row("${entry}" component package summary description)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_COMPONENT_${upper}_DESCRIPTION "${summary}\n${description}")
  # Debian's own files: copyright and a compressed changelog per package.
  set(ZUN_DEB_PACKAGE ${package})
  set(doc ${CMAKE_BINARY_DIR}/packaging/${package})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${doc}/changelog.Debian @ONLY)
  execute_process(COMMAND gzip -9nf ${doc}/changelog.Debian)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${doc}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL provider plugin libs dev)
set(CPACK_PACKAGE_NAME zun)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZUN_DEB_REVISION})
set(CPACK_PACKAGE_CONTACT "${ZUN_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_LIBS_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libzun-cp1 (= ${ZUN_DEB_VERSION})")
# The library package asks ldconfig to run once after its files change.
set(CPACK_DEBIAN_LIBS_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_STRIP_FILES ON)
if(ZUN_M32)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
include(CPack)
