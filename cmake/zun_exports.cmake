# A library's exported interface from its public headers (zun_exports.py):
# each exported declaration opens with MARKER(NODE).
#
#   zun_export_map(TARGET MARKER HEADER...)
#     links the shared library TARGET with the version script made from the
#     headers' markers (made when configuring; a change of a header
#     configures again), and records the headers and the marker on TARGET
#     (ZUN_EXPORT_HEADERS, ZUN_EXPORT_MARKER) for the checks.
#   zun_export_check(NAME TARGET)
#     a test: TARGET exports exactly the names its markers give, each with
#     its marker's version, and the headers declare nothing unmarked.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZUN_EXPORTS_PY ${CMAKE_CURRENT_LIST_DIR}/zun_exports.py)

function(zun_export_map target marker)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${ZUN_EXPORTS_PY} map --marker ${marker} --output ${map} ${ARGN}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zun_export_map: no version script for ${target}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN} ${ZUN_EXPORTS_PY})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  set_target_properties(${target} PROPERTIES
    ZUN_EXPORT_MAP ${map} ZUN_EXPORT_MARKER ${marker} ZUN_EXPORT_HEADERS "${ARGN}")
endfunction()

function(zun_export_check name target)
  get_target_property(marker ${target} ZUN_EXPORT_MARKER)
  get_target_property(headers ${target} ZUN_EXPORT_HEADERS)
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${ZUN_EXPORTS_PY} check --marker ${marker} --nm ${CMAKE_NM}
            --shared $<TARGET_FILE:${target}> ${headers})
  set_tests_properties(${name} PROPERTIES LABELS "unit")
endfunction()
