# The plug-in's option scan and command building, built into the target so
# that they carry the fuzzer's coverage instrumentation; the host functions
# and the failure exits are the target's own.
target_sources(fuzz_diagsweep_command PRIVATE
  ${PROJECT_SOURCE_DIR}/plugin/bounded_text.cpp
  ${PROJECT_SOURCE_DIR}/plugin/command_line.cpp
  ${PROJECT_SOURCE_DIR}/plugin/directory_check.cpp
  ${PROJECT_SOURCE_DIR}/plugin/environment.cpp
  ${PROJECT_SOURCE_DIR}/plugin/local_command.cpp
  ${PROJECT_SOURCE_DIR}/plugin/messages.cpp
  ${PROJECT_SOURCE_DIR}/plugin/options.cpp
  ${PROJECT_SOURCE_DIR}/plugin/remote_command.cpp
  ${PROJECT_SOURCE_DIR}/plugin/shell_quote.cpp)
