# The quoting's own sources, built into the target so that they carry the
# fuzzer's coverage instrumentation.
target_sources(fuzz_shell_quote PRIVATE
  ${PROJECT_SOURCE_DIR}/plugin/shell_quote.cpp
  ${PROJECT_SOURCE_DIR}/plugin/bounded_text.cpp)
