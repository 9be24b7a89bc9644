# The provider client library as it leaves the tree, in two forms built from
# the same objects: libzun_cp.so.1 (exports exactly the names of
# packaging/zun_cp.map; needs libzun_framework.so.1, which the platform's
# framework library replaces) and libzun_cp.a (one archive holding
# everything a provider needs; global in it are only the same names plus the
# framework services of the stand-in's member).  In the tree the platform's
# own framework library takes the stand-in's place by linking it instead of
# zun_framework, and a provider linking libzun_cp.a names it ahead of the
# archive.
set(zun_cp_parts zun_provider_client zun_config zun_util zun_mem zun_framework)
set(zun_cp_objects)
foreach(part zun_provider_client zun_config zun_util zun_mem)
  list(APPEND zun_cp_objects $<TARGET_OBJECTS:${part}>)
endforeach()

add_library(zun_cp_shared SHARED ${zun_cp_objects})
set_target_properties(zun_cp_shared PROPERTIES
  OUTPUT_NAME zun_cp
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/zun_cp.map)
target_link_options(zun_cp_shared PRIVATE
  -Wl,--version-script=${PROJECT_SOURCE_DIR}/packaging/zun_cp.map -Wl,--no-undefined)
target_link_libraries(zun_cp_shared PRIVATE zun_framework_shared Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(zun_cp_shared INTERFACE ${PROJECT_SOURCE_DIR}/include)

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
    -DMAP=${PROJECT_SOURCE_DIR}/packaging/zun_cp.map
    "-DCLIENT_OBJECTS=${zun_cp_client_objects}"
    "-DFRAMEWORK_OBJECTS=$<TARGET_OBJECTS:zun_framework>"
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/zun_cp_archive -DOUTPUT=${zun_cp_archive}
    -P ${PROJECT_SOURCE_DIR}/cmake/zun_cp_archive.cmake
  DEPENDS ${zun_cp_client_objects} $<TARGET_OBJECTS:zun_framework>
    ${PROJECT_SOURCE_DIR}/packaging/zun_cp.map ${PROJECT_SOURCE_DIR}/cmake/zun_cp_archive.cmake
  COMMENT "Archive libzun_cp.a (internal names made local)"
  VERBATIM)
add_custom_target(zun_cp_static ALL DEPENDS ${zun_cp_archive})
add_dependencies(zun_cp_static ${zun_cp_parts})

# In the tree, the system's own programs and tests link the rooms' archives
# (tests reach internals the shared library hides).
add_library(zun_cp INTERFACE)
target_link_libraries(zun_cp INTERFACE zun_provider_client zun_config)
