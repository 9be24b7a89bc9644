# zun_discover_tests(target label...): registers a GoogleTest program's tests
# with every label given.  gtest_discover_tests flattens a list-valued
# property ("unit;threads" arrives as "unit"), so the labels are set by an
# include file once the discovered names are known.
include(GoogleTest)
function(zun_discover_tests target)
  set(labels ${ARGN})
  gtest_discover_tests(${target} TEST_LIST ${target}_TESTS DISCOVERY_TIMEOUT 60)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
endfunction()
