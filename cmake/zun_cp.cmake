# The provider client library as it leaves the tree, in two forms built from
# the same objects: libzun_cp.so.1 (exports exactly the names of
# packaging/zun_cp.map) and libzun_cp.a (one archive holding everything a
# provider needs).  The framework stand-in is linked in; the platform's own
# framework library takes its place by linking it instead of zun_framework.
set(zun_cp_parts zun_provider_client zun_config zun_util zun_mem zun_framework)
set(zun_cp_objects)
foreach(part ${zun_cp_parts})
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
target_link_libraries(zun_cp_shared PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(zun_cp_shared INTERFACE ${PROJECT_SOURCE_DIR}/include)

add_library(zun_cp_static STATIC ${zun_cp_objects})
set_target_properties(zun_cp_static PROPERTIES OUTPUT_NAME zun_cp)
target_link_libraries(zun_cp_static INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(zun_cp_static INTERFACE ${PROJECT_SOURCE_DIR}/include)

# In the tree, the system's own programs and tests link the rooms' archives
# (tests reach internals the shared library hides).
add_library(zun_cp INTERFACE)
target_link_libraries(zun_cp INTERFACE zun_provider_client zun_config)
