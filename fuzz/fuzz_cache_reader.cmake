# The reader's own sources, built into the target so that they carry the
# fuzzer's coverage instrumentation; the row sink is the target's own.
target_sources(fuzz_cache_reader PRIVATE
  ${PROJECT_SOURCE_DIR}/provider/cache_file.cpp
  ${PROJECT_SOURCE_DIR}/provider/cache_reader.cpp
  ${PROJECT_SOURCE_DIR}/provider/group_table.cpp
  ${PROJECT_SOURCE_DIR}/provider/line_reader.cpp
  ${PROJECT_SOURCE_DIR}/provider/line_split.cpp
  ${PROJECT_SOURCE_DIR}/provider/slide_tail.cpp)

# An input whose one row is refused ("1": Epoch; "A": its mask refuses the
# first row) traces the refusal only when FUZZ_TRACE asks for it.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/refused_row.input "1Aa;b\n")
add_test(NAME fuzz_cache_reader_traces_only_when_asked
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/check_quiet_trace.sh $<TARGET_FILE:fuzz_cache_reader>
          ${CMAKE_CURRENT_BINARY_DIR}/refused_row.input "Error setting Epoch attribute values")
