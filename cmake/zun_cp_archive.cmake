# cmake -P script: builds libzun_cp.a so that a provider's link sees only
# the exported interface.  Two members, each one relocatable object made by
# partial linking:
#   zun_cp.o         client, configuration, util and allocation seam; every
#                    symbol local but the names the CP_EXPORT markers of the
#                    public headers give (what the shared library exports).
#   zun_framework.o  the framework stand-in; global only the framework
#                    services the first member calls, so that linking the
#                    platform's framework library ahead of the archive
#                    leaves this member out.
# Section groups are dropped: a local copy must not be merged with (or
# replaced by) a provider's same-named inline code or vtable.
# Variables: CXX, ARCH_FLAGS, OBJCOPY, AR, NM, PYTHON, EXPORTS_PY, HEADERS,
# CLIENT_OBJECTS, FRAMEWORK_OBJECTS (;-lists), WORK, OUTPUT.
cmake_minimum_required(VERSION 3.25)
foreach(var CXX OBJCOPY AR NM PYTHON EXPORTS_PY HEADERS CLIENT_OBJECTS FRAMEWORK_OBJECTS WORK OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "zun_cp_archive: ${var} not set")
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK})

include(${CMAKE_CURRENT_LIST_DIR}/zun_run.cmake)
function(run)
  zun_run(zun_cp_archive ${ARGN})
endfunction()

# nm_names(VAR FILE OPTIONS...): the symbol names nm lists, sorted.
function(nm_names var file)
  execute_process(COMMAND ${NM} ${ARGN} ${file} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zun_cp_archive: ${NM} ${ARGN} ${file} failed")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  set(names)
  foreach(line ${lines})
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${var} ${names} PARENT_SCOPE)
endfunction()

separate_arguments(arch UNIX_COMMAND "${ARCH_FLAGS}")
run(${CXX} ${arch} -r -nostdlib -o ${WORK}/zun_cp.r.o ${CLIENT_OBJECTS})
run(${CXX} ${arch} -r -nostdlib -o ${WORK}/zun_framework.r.o ${FRAMEWORK_OBJECTS})

# The exported names, as the object spells them.
run(${PYTHON} ${EXPORTS_PY} keep --marker CP_EXPORT --nm ${NM} --output ${WORK}/zun_cp.keep
  ${WORK}/zun_cp.r.o ${HEADERS})
file(STRINGS ${WORK}/zun_cp.keep exported)
if(NOT exported)
  message(FATAL_ERROR "zun_cp_archive: no exported names in ${HEADERS}")
endif()

# The framework services in use: defined by the stand-in, needed by the rest.
nm_names(needed ${WORK}/zun_cp.r.o -u)
nm_names(offered ${WORK}/zun_framework.r.o -g --defined-only)
set(services)
foreach(name ${needed})
  if(name IN_LIST offered)
    list(APPEND services ${name})
  endif()
endforeach()
string(REPLACE ";" "\n" text "${services}")
file(WRITE ${WORK}/zun_framework.keep "${text}\n")

foreach(member zun_cp zun_framework)
  run(${OBJCOPY} --keep-global-symbols=${WORK}/${member}.keep --remove-section=.group
    ${WORK}/${member}.r.o ${WORK}/${member}.o)
endforeach()
file(REMOVE ${OUTPUT})
run(${AR} qcs ${OUTPUT} ${WORK}/zun_cp.o ${WORK}/zun_framework.o)
