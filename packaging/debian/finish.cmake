# Run by cpack after it built the packages (CPACK_POST_BUILD_SCRIPTS): each
# package is opened, finished and built again with dpkg-deb, which takes
# its timestamps from SOURCE_DATE_EPOCH when that is set.
#  - Multi-Arch from CPACK_ZUN_MULTI_ARCH ("package=value" items), a field
#    this CPack cannot write;
#  - no maintainer scripts that call ldconfig: the library packages
#    activate the ldconfig trigger instead;
#  - a package that holds ELF files must have computed Depends.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/zun_run.cmake)

foreach(deb ${CPACK_PACKAGE_FILES})
  get_filename_component(name ${deb} NAME)
  set(dir ${CPACK_TOPLEVEL_DIRECTORY}/finish/${name})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}/finish)
  zun_run("finishing packages" dpkg-deb -R ${deb} ${dir})
  file(READ ${dir}/DEBIAN/control control)
  string(REGEX MATCH "(^|\n)Package: ([^\n]+)" _ "${control}")
  set(package ${CMAKE_MATCH_2})

  set(multiarch "")
  foreach(item ${CPACK_ZUN_MULTI_ARCH})
    if(item MATCHES "^${package}=(.+)$")
      set(multiarch ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT multiarch)
    message(FATAL_ERROR "finishing packages: no Multi-Arch value for ${package}")
  endif()
  string(REGEX REPLACE "(^|\n)(Architecture: [^\n]+\n)" "\\1\\2Multi-Arch: ${multiarch}\n" control "${control}")

  # CPack's scripts run ldconfig and nothing else; anything more is ours
  # and would be lost.
  foreach(script postinst postrm)
    if(EXISTS ${dir}/DEBIAN/${script})
      file(STRINGS ${dir}/DEBIAN/${script} lines)
      list(FILTER lines EXCLUDE REGEX "^[ \t]*(#.*|set -e|if .*configure.*|if .*remove.*|ldconfig|fi|)[ \t]*$")
      if(lines)
        message(FATAL_ERROR "finishing packages: ${package}'s ${script} does more than ldconfig: ${lines}")
      endif()
      file(REMOVE ${dir}/DEBIAN/${script})
    endif()
  endforeach()

  file(GLOB_RECURSE files LIST_DIRECTORIES false ${dir}/usr/*)
  set(elf "")
  foreach(f ${files})
    if(NOT IS_SYMLINK ${f})
      file(READ ${f} magic LIMIT 4 HEX)
      if(magic STREQUAL "7f454c46")
        set(elf ${f})
      endif()
    endif()
  endforeach()
  if(elf AND NOT control MATCHES "(^|\n)Depends: [^\n]*libc6")
    message(FATAL_ERROR "finishing packages: ${package} holds ELF files (${elf}) but no Depends were "
      "computed for them")
  endif()

  file(WRITE ${dir}/DEBIAN/control "${control}")
  zun_run("finishing packages" dpkg-deb --root-owner-group -Zxz -b ${dir} ${deb})
  file(REMOVE_RECURSE ${dir})
endforeach()
