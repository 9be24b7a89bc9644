# Read by cpack before it builds a package: without these tools CPack would
# build packages with empty Depends (or fail halfway), so it stops first.
# They are looked for on PATH, as a shell would.
foreach(entry "dpkg-shlibdeps|dpkg-dev" "file|file" "readelf|binutils" "strip|binutils" "dpkg-deb|dpkg")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 tool)
  list(GET entry 1 package)
  find_program(zun_tool_${tool} ${tool} NO_CMAKE_SYSTEM_PATH)
  if(NOT zun_tool_${tool})
    message(FATAL_ERROR "packaging needs ${tool} (Debian package ${package}) to compute each "
      "package's Depends; install it (bash scripts/deps.sh package) and run cpack again.")
  endif()
endforeach()
