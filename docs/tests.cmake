# Checks of the documentation that need no installation: every man page
# passes mandoc's lint with no warning, the programs' --help says what
# their pages say, and --version prints the build identification.  Without
# mandoc they are skipped; the sdk stage runs the full checks on the
# installed pages.
find_program(ZUN_MANDOC mandoc)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(help_check ${PROJECT_SOURCE_DIR}/tests/build/help_matches_man.py)
set(man_dir ${CMAKE_CURRENT_SOURCE_DIR}/man)
# name | page | command after the page
set(help_cases
  "gm_neb_client_help_matches_man|gm_neb_client.8|$<TARGET_FILE:gm_neb_client> --help"
  "diagsweep_help_matches_man|diagsweep.8|$<TARGET_FILE:cli_host> -l $<TARGET_FILE:diagsweep> diagsweep --help")
if(ZUN_MANDOC)
  add_test(NAME man_pages_lint_clean
    COMMAND sh -c "out=$(\"$0\" -Tlint -W warning \"$@\" 2>&1); printf '%s' \"$out\"; [ -z \"$out\" ]"
            ${ZUN_MANDOC} ${zun_man_pages})
  foreach(case ${help_cases})
    zun_table_row("${case}" name page command)
    string(REPLACE " " ";" command "${command}")
    # Without VANTOHOME a collection would end the host with status 8.
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E env --unset=VANTOHOME
      ${Python3_EXECUTABLE} ${help_check} ${man_dir}/${page} -- ${command})
  endforeach()
else()
  foreach(name man_pages_lint_clean gm_neb_client_help_matches_man diagsweep_help_matches_man)
    add_test(NAME ${name} COMMAND sh -c "echo 'mandoc is not installed'; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
endif()
add_test(NAME gm_neb_client_version
  COMMAND sh -c "out=$(\"$0\" --version) && printf '%s\\n' \"$out\" &&
                 printf '%s\\n' \"$out\" | head -n 1 | grep -qx \"gm_neb_client $1\" &&
                 for key in compiler options date platform; do
                   printf '%s\\n' \"$out\" | grep -q \"^$key=\" || exit 1; done"
          $<TARGET_FILE:gm_neb_client> ${PROJECT_VERSION})
# Any other command line is ignored, as before: without CP_PORT the
# provider still ends with the open's -1.
add_test(NAME gm_neb_client_other_arguments_start_the_provider
  COMMAND ${CMAKE_COMMAND} -E env --unset=CP_PORT sh -c
          "for args in '--bogus' '--help extra' '-h'; do \"$0\" $args 2>/dev/null; s=$?;
             [ $s -eq 255 ] || { echo \"$args: status $s\"; exit 1; }; done"
          $<TARGET_FILE:gm_neb_client>)
set_tests_properties(man_pages_lint_clean gm_neb_client_help_matches_man diagsweep_help_matches_man
  gm_neb_client_version gm_neb_client_other_arguments_start_the_provider PROPERTIES LABELS "unit")

# The skeletons and the threaded example that the guide starts from pass
# the simulator's conformance check, as the guide tells an author to run it
# (the threaded one with its task, and under ThreadSanitizer too).
foreach(example skeleton_c skeleton_cpp threaded_provider)
  set(task)
  set(labels e2e)
  if(example STREQUAL "threaded_provider")
    set(task --task "depth mail")
    set(labels e2e threads)
  endif()
  add_test(NAME ${example}_passes_conformance
    COMMAND $<TARGET_FILE:agent_sim> --conformance ${task} -- $<TARGET_FILE:${example}>)
  set_tests_properties(${example}_passes_conformance PROPERTIES LABELS "${labels}")
endforeach()
