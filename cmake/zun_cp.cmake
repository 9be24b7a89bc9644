# The provider client library as it leaves the tree, in two forms built from
# the same objects: libzun_cp.so.1 and libzun_cp.a (one archive holding
# everything a provider needs).  Both export exactly what the CP_EXPORT
# markers of the public headers give: the objects are built with hidden
# visibility, the shared library's version script and the archive's
# keep-list are made from the markers (cmake/zun_exports.py).
# libzun_cp.so.1 needs libzun_framework.so.1, which the platform's framework
# library replaces; the archive holds the framework stand-in as a member.
# In the tree the platform's own framework library takes its place by
# linking it instead of zun_framework, and a provider linking libzun_cp.a
# names it ahead of the archive.
#
# In the tree, ZunCp::cp and ZunCp::cp_static name the two forms as an
# installed consumer's find_package(ZunCp) does.
include(${CMAKE_CURRENT_LIST_DIR}/zun_exports.cmake)

# Every public header, so that a new one is installed and checked too.
file(GLOB zun_cp_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/zun/*.h)

# The header's version is the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/zun/cp.h zun_cp_version_lines
  REGEX "^#define CP_VERSION_(MAJOR|MINOR|PATCH) ")
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "CP_VERSION_${part} ([0-9]+)" _ "${zun_cp_version_lines}")
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION_${part})
    message(FATAL_ERROR "include/zun/cp.h: CP_VERSION_${part} is '${CMAKE_MATCH_1}', "
      "the project's version ${PROJECT_VERSION} says ${PROJECT_VERSION_${part}}")
  endif()
endforeach()

set(zun_cp_parts zun_provider_client zun_config zun_util zun_mem zun_framework)
set_target_properties(zun_provider_client zun_config zun_util zun_mem PROPERTIES
  C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
set(zun_cp_objects)
foreach(part zun_provider_client zun_config zun_util zun_mem)
  list(APPEND zun_cp_objects $<TARGET_OBJECTS:${part}>)
endforeach()

add_library(zun_cp_shared SHARED ${zun_cp_objects})
set_target_properties(zun_cp_shared PROPERTIES
  OUTPUT_NAME zun_cp
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
zun_export_map(zun_cp_shared CP_EXPORT ${zun_cp_headers})
target_link_options(zun_cp_shared PRIVATE -Wl,--no-undefined)
target_link_libraries(zun_cp_shared PRIVATE zun_framework_shared Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(zun_cp_shared INTERFACE ${PROJECT_SOURCE_DIR}/include)
add_library(ZunCp::cp ALIAS zun_cp_shared)

# The archive is made by cmake/zun_cp_archive.cmake from the same objects.
set(zun_cp_client_objects ${zun_cp_objects})
set(zun_cp_archive ${CMAKE_CURRENT_BINARY_DIR}/libzun_cp.a)
set(zun_cp_arch_flags "")
if(ZUN_M32)
  set(zun_cp_arch_flags -m32)
endif()
add_custom_command(OUTPUT ${zun_cp_archive}
  COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DARCH_FLAGS=${zun_cp_arch_flags}
    -DOBJCOPY=${CMAKE_OBJCOPY} -DAR=${CMAKE_AR} -DNM=${CMAKE_NM}
    -DPYTHON=${Python3_EXECUTABLE} -DEXPORTS_PY=${ZUN_EXPORTS_PY}
    "-DHEADERS=${zun_cp_headers}"
    "-DCLIENT_OBJECTS=${zun_cp_client_objects}"
    "-DFRAMEWORK_OBJECTS=$<TARGET_OBJECTS:zun_framework>"
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/zun_cp_archive -DOUTPUT=${zun_cp_archive}
    -P ${PROJECT_SOURCE_DIR}/cmake/zun_cp_archive.cmake
  DEPENDS ${zun_cp_client_objects} $<TARGET_OBJECTS:zun_framework> ${zun_cp_headers}
    ${ZUN_EXPORTS_PY} ${PROJECT_SOURCE_DIR}/cmake/zun_cp_archive.cmake
  COMMENT "Archive libzun_cp.a (internal names made local)"
  VERBATIM)
add_custom_target(zun_cp_static ALL DEPENDS ${zun_cp_archive})
add_dependencies(zun_cp_static ${zun_cp_parts})
# The archive as a library to link; consumers are built after it.
add_library(zun_cp_static_lib INTERFACE)
target_link_libraries(zun_cp_static_lib INTERFACE ${zun_cp_archive} stdc++ Threads::Threads
  ${CMAKE_DL_LIBS})
target_include_directories(zun_cp_static_lib INTERFACE ${PROJECT_SOURCE_DIR}/include)
add_dependencies(zun_cp_static_lib zun_cp_static)
add_library(ZunCp::cp_static ALIAS zun_cp_static_lib)

# In the tree, the system's own programs and tests link the rooms' archives
# (tests reach internals the shared library hides).
add_library(zun_cp INTERFACE)
target_link_libraries(zun_cp INTERFACE zun_provider_client zun_config)

# Both forms export exactly what the markers give; a forgotten marker or a
# stale list fails here, in the build tree.
if(ZUN_BUILD_TESTS)
  zun_export_check(shared_library_exports_match_markers zun_cp_shared)
  add_test(NAME archive_exports_match_markers
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/build/archive_symbols.sh ${zun_cp_archive}
            ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/util/framework.h)
  set_tests_properties(archive_exports_match_markers PROPERTIES LABELS "unit")
endif()
