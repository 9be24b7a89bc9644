# Debian packages from one build (cpack -G DEB in the build directory), for
# the build's architecture (i386 from the -m32 build).  Configure with
# -DCMAKE_INSTALL_PREFIX=/usr so that the libraries land in the multiarch
# directory; the packages of both architectures then install side by side.
# cpack refuses to run without the tools that compute Depends
# (packaging/debian/prerequisites.cmake); after CPack, each package is
# finished the Debian way (packaging/debian/finish.cmake): its Multi-Arch
# field, ldconfig by trigger, Depends checked.
set(ZUN_DEB_REVISION 1)
set(ZUN_DEB_VERSION ${PROJECT_VERSION}-${ZUN_DEB_REVISION})
set(ZUN_DEB_MAINTAINER "Replica monitor team <replica-monitor@example.invalid>")
# component | package | section | Multi-Arch | summary | description (lines
# of at most 79).  "same": one per architecture side by side; "foreign":
# one of any architecture serves all.
set(zun_deb_packages
  "provider|gm-neb-client|misc|foreign|replica monitoring data provider for the monitoring agent|gm_neb_client serves the agent's requests for the replica groups Epoch,\nEpoch_All and Packet_References from the collection commands of a\nreplicated version-control installation."
  "plugin|diagsweep|misc|same|diagnostics collection plug-in for the command-line host|The diagsweep module adds one command to the command-line host: it gathers\ndiagnostic data from an installation, locally or through the remote\ncollection client.  With the host stand-in and its message catalog."
  "libs|libzun-cp1|libs|same|provider client library (cp_ interface)|libzun_cp.so.1 lets a data provider connect to the monitoring agent,\nregister attribute groups, answer data and task requests, send events and\nread its configuration."
  "framework|libzun-framework1|libs|same|trace and base services for the provider client library|libzun_framework.so.1 is the stand-in for the agent framework's trace and\nbase services that libzun_cp.so.1 calls.  The platform's own framework\nlibrary takes its place without rebuilding any provider."
  "dev|libzun-cp-dev|libdevel|same|provider client library (cp_ interface), development files|Headers, the static library, pkg-config and CMake package files for building\na provider on libzun_cp, with an example provider."
  "tools|zun-sdk-tools|devel|foreign|agent simulator and stand-in installation for provider authors|agent_sim plays the monitoring agent for a provider under test: it runs a\nscript of requests, checks each answer against the protocol and reports.\nWith a stand-in installation that the replica provider can run against.")

set(CPACK_COMPONENTS_ALL)
set(CPACK_ZUN_MULTI_ARCH)
foreach(entry ${zun_deb_packages})
  zun_table_row("${entry}" component package section multiarch summary description)
  string(TOUPPER ${component} upper)
  list(APPEND CPACK_COMPONENTS_ALL ${component})
  list(APPEND CPACK_ZUN_MULTI_ARCH "${package}=${multiarch}")
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section})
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
set(CPACK_PACKAGE_NAME zun)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZUN_DEB_REVISION})
set(CPACK_PACKAGE_CONTACT "${ZUN_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds libzun_framework.so.1, which libzun_cp.so.1 needs,
# in the build; the dependency on its package is named below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/platform/framework)
set(CPACK_DEBIAN_LIBS_PACKAGE_DEPENDS "libzun-framework1 (>= ${ZUN_DEB_VERSION})")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libzun-cp1 (= ${ZUN_DEB_VERSION})")
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "zun-sdk-tools (= ${ZUN_DEB_VERSION})")
# The shlibs entries are named per library, not generated: CPack would
# take the plug-in (a module, loaded by path, without SONAME) for a
# library too.  The library packages ask ldconfig to run once after their
# files change (a trigger, no maintainer script).
# component | library | SONAME version
foreach(entry "libs|libzun_cp|${PROJECT_VERSION_MAJOR}" "framework|libzun_framework|1")
  zun_table_row("${entry}" component library soversion)
  string(TOUPPER ${component} upper)
  set(doc ${CMAKE_BINARY_DIR}/packaging/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  file(WRITE ${doc}/shlibs "${library} ${soversion} ${CPACK_DEBIAN_${upper}_PACKAGE_NAME} (>= ${ZUN_DEB_VERSION})\n")
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA
    ${doc}/shlibs ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
endforeach()
set(CPACK_STRIP_FILES ON)
if(ZUN_M32)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/debian/prerequisites.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/finish.cmake)
include(CPack)
